// Deleting block mappings with their components, report files, sizing
// records and sized-equipment entries.
#include "blockmap/deletion.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/components.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/simcase.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::MappedNames;

namespace fs = std::filesystem;

// The tests lean on this layout: E-200 lies outside the hierarchy and serves as the unmapped block
// in the list tests, C-1 is the one block of the COLUMNS flowsheet, and H-1 holds the two pumps.
// Four blocks and one hierarchy make the five entries that the round-trip test requires, so adding
// or removing a block can change what the tests expect.
constexpr char kCase[] = R"({"blocks": [
  {"name": "P-100", "model": "PUMP", "flowsheet": "GAS PLANT", "display_name": "Feed pump"},
  {"name": "P-101", "model": "PUMP", "flowsheet": "GAS PLANT"},
  {"name": "E-200", "model": "HEATX", "flowsheet": "GAS PLANT"},
  {"name": "C-1", "model": "STAGECOL", "flowsheet": "COLUMNS"}
],
"hierarchies": [{"name": "H-1", "model": "HIERARCHY", "members": ["P-100", "P-101"]}]})";
constexpr char kArea[] = "GAS PLANT";
// Compared letter for letter with the captured messages, so this spelling has to match the text
// the deletion code shows.
constexpr char kMessage[] = "Could not delete mappings succesfully.";

// Reads an object's slot names in stored order, which lets callers check order as well as
// presence. The buffer starts zeroed and the call's result is ignored, so a call that writes
// nothing leaves an empty string to split.
std::vector<std::string> SlotNames(const char* type, const char* object) {
  std::vector<char> out(65536, '\0');
  _tv_ld_6(type, object, out.data(), static_cast<int>(out.size()));
  return blockmap::SplitList(out.data());
}

// Looks the component up by name through a new object at each call, so the answer reflects the
// project at that moment and not a handle opened before a deletion.
bool Exists(CtvProject& project, const std::string& name) {
  CtvProjectObject component(name.c_str(), kTvClassComponent, &project, 0);
  return component.IsValid() != 0;
}

// The list functions take a pointer to a CStrList, so callers keep the returned list in a local
// variable for the length of the call.
CStrList ListOf(const std::vector<std::string>& items) {
  CStrList list;
  for (const std::string& item : items) list.Append(item.c_str());
  return list;
}

// Imports the same case before each test, so a test begins with known blocks and makes its own
// mappings with MapTo. GiveReport stores a report file's name in a component's record, while Touch
// makes the file itself; a test needs both to see a report removed.
class DeletionTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
  }

  // Maps the block to the entries through the single-block road.
  void MapTo(const char* block_key, const std::vector<std::string>& entries) {
    // The mapping function takes the key and the targets through non-const pointers, hence the
    // local string copies.
    std::string block(block_key);
    char model[512] = {};
    GetSimModelName(block_key, model);
    std::string targets = blockmap::JoinList(entries);
    ASSERT_EQ(1, MapBlockToTarget("PROJ", kArea, block.data(), model, "", targets.data(),
                                  &project(), "proj", 1, 1));
    // Reading the names back proves both content and order before a test deletes anything. A
    // failed ASSERT returns from this helper only, not from the calling test.
    ASSERT_EQ(entries, MappedNames(block_key));
  }

  // Where the item-cost report file of that name lives, resolved as the
  // host's file functions resolve it.
  static std::string ReportPath(const std::string& name) {
    char dir[512] = {};
    tvGetProjectDir(blockmap_testing::kProject, blockmap_testing::kScenario, dir, sizeof dir);
    // The name is appended unchecked after a backslash, so "a.rpt" becomes "...\REPORTS.$$$\a.rpt"
    // before ResolvePath turns it into a path the standard file functions can use.
    return host::ResolvePath(std::string(dir) + "\\REPORTS.$$$\\" + name);
  }

  // Resolves a placeholder file name and drops it again, so the folder comes from the same
  // resolution as the files in it. No file "x" is made.
  static fs::path ReportsDir() { return fs::path(ReportPath("x")).parent_path(); }

  static void Touch(const fs::path& path) {
    // An output stream does not create missing folders, so they are made first. The temporary
    // stream in the next statement closes at its semicolon, which puts the file on disk before the
    // check.
    fs::create_directories(path.parent_path());
    std::ofstream(path) << "report\n";
    ASSERT_TRUE(fs::exists(path)) << path;
  }

  void GiveReport(const std::string& component, const std::string& file_name) {
    // The component is itself an object in "proj", and the report's file name is the value of one
    // of its slots.
    ASSERT_NE(0, _tv_ld_13("proj", component.c_str(), "ITEM COSTS REPORT FILE", file_name.c_str()));
  }
};

// Removes the middle name first: from a, b, c the mapping must become a, c, which catches both a
// wrong index and a reordering of the rest.
TEST_F(DeletionTest, DeletingOneOfThreeComponentsKeepsTheOthersInOrder) {
  const std::string a = Entry("DCP CENTRIF", "P-100-a");
  const std::string b = Entry("DCP CENTRIF", "P-100-b");
  const std::string c = Entry("DCP CENTRIF", "P-100-c");
  MapTo("P-100", {a, b, c});

  std::string name = b;
  EXPECT_NE(0, DeleteProjectObject2(&project(), name.data(), 0));
  EXPECT_FALSE(Exists(project(), b));
  EXPECT_EQ((std::vector<std::string>{a, c}), MappedNames("P-100"));

  // The loop variable is a copy, not a reference, because the deletion needs a writable buffer and
  // the elements of an initializer list are const.
  for (std::string rest : {a, c}) EXPECT_NE(0, DeleteProjectObject2(&project(), rest.data(), 0));
  EXPECT_EQ(0, IsMapped2("P-100"));
  // Once the last component is gone the block's slot itself must disappear; a slot left behind
  // with an empty value would still be listed here.
  const auto slots = SlotNames("projmap", "Mapped Names (Source-TALVEK)");
  EXPECT_EQ(slots.end(), std::find(slots.begin(), slots.end(), "P-100"));
}

// Covers what hangs on a component beyond the mapping: its report file, its records in "REP_GEN"
// and "SIZE", and its sized entry. Each kind also gets an "OTHER" item that belongs to no deleted
// component and must survive.
TEST_F(DeletionTest, DeletingABlockRemovesReportsSizingRecordsAndSizedEntries) {
  const std::string a = Entry("DCP CENTRIF", "P-100-a");
  const std::string b = Entry("DCP CENTRIF", "P-100-b");
  const std::string c = Entry("DCP CENTRIF", "P-100-c");
  MapTo("P-100", {a, b, c});
  GiveReport(a, "a.rpt");
  GiveReport(c, "c.rpt");  // b has no report file
  Touch(ReportPath("a.rpt"));
  Touch(ReportPath("c.rpt"));
  Touch(ReportPath("other.rpt"));
  for (const char* type : {"REP_GEN", "SIZE"}) {
    // The raw string pieces join into one JSON text with four named objects: a, b, c and OTHER.
    LoadRecords(type, R"({"objects": [{"name": ")" + a + R"("}, {"name": ")" + b +
                          R"("}, {"name": ")" + c + R"("}, {"name": "OTHER"}]})");
  }
  // b gets no sized entry, just as it got no report file, so the deletion also meets a component
  // that lacks both.
  for (const std::string& sized : {a, c, std::string("OTHER")}) {
    ASSERT_NE(0, _tv_ld_13("proj", "Sized Equipments", sized.c_str(), "yes"));
  }

  char kind[] = "PROJ";
  EXPECT_EQ(1, DeleteAllMappings_for_SimBlock(&project(), "P-100", "", kind));

  for (const std::string& name : {a, b, c}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(Exists(project(), name));
    EXPECT_EQ(0, _tv_ld_27("REP_GEN", name.c_str()));
    EXPECT_EQ(0, _tv_ld_27("SIZE", name.c_str()));
  }
  EXPECT_NE(0, _tv_ld_27("REP_GEN", "OTHER"));
  EXPECT_NE(0, _tv_ld_27("SIZE", "OTHER"));
  EXPECT_FALSE(fs::exists(ReportPath("a.rpt")));
  EXPECT_FALSE(fs::exists(ReportPath("c.rpt")));
  EXPECT_TRUE(fs::exists(ReportPath("other.rpt")));
  // Comparing the whole list shows that a and c left it and that nothing was added for b.
  EXPECT_EQ(std::vector<std::string>{"OTHER"}, SlotNames("proj", "Sized Equipments"));
  EXPECT_EQ(0, IsMapped2("P-100"));
  // A block whose listed components can all be deleted must not show the failure message.
  EXPECT_TRUE(messages_.empty());

  // The last mapping stays as it was saved.
  char last[2048] = {};
  // The current mapping and the last mapping are separate records: IsMapped2 already answers 0
  // while the last mapping still returns all three names.
  EXPECT_NE(0, GetLastMappingMappedNames2("P-100", last));
  EXPECT_EQ(blockmap::JoinList({a, b, c}), std::string(last));
}

// Only a plain file name inside the reports folder is deleted; a name that
// could reach elsewhere deletes nothing.
TEST_F(DeletionTest, ReportFileNameThatLeavesTheReportsFolderDeletesNothing) {
  struct Case {
    const char* report;    // the record's report file name
    const char* location;  // a file where that name could lead, relative to the folder
    bool deleted;
  };
  // Backslash names are paired with the slash form of the same place, since both separators have
  // to be refused. The last row is the control: without a file that does get deleted, the other
  // rows would also pass if no report were ever removed.
  const Case cases[] = {
      {"../outside.rpt", "../outside.rpt", false}, {"..\\outside.rpt", "../outside.rpt", false},
      {"sub/inner.rpt", "sub/inner.rpt", false},   {"sub\\inner.rpt", "sub/inner.rpt", false},
      {"C:inner.rpt", "C:inner.rpt", false},       {"good.rpt", "good.rpt", true},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.report);
    // The counter gives each row its own component, X-0 to X-5, so a component left over from one
    // row cannot disturb the next.
    const std::string name = Entry("DCP CENTRIF", "X-" + std::to_string(n++));
    // The last argument is the component's block. Left empty, it keeps mappings out of this test,
    // so only the file handling varies between rows.
    ASSERT_EQ(1, AddEquipProjectObject3(&project(), kArea, name.c_str(), "spare", ""));
    GiveReport(name, c.report);
    // Folds the ".." as text, without looking at the disk: "REPORTS.$$$/../outside.rpt" becomes
    // "outside.rpt" beside the reports folder, which is where Touch then puts the file.
    const fs::path location = (ReportsDir() / c.location).lexically_normal();
    Touch(location);

    char kind[] = "PROJ";
    delete_component2(&project(), name.c_str(), "", kind);
    // Refusing the file name does not stop the deletion: the component goes in all six rows, and
    // only the file's fate differs.
    EXPECT_FALSE(Exists(project(), name));
    EXPECT_EQ(!c.deleted, fs::exists(location));
  }
}

// A component with an empty block has no mapping to leave, and its deletion still succeeds.
// P-101's mapping is there to show that no other block is edited instead.
TEST_F(DeletionTest, ComponentWithoutBlockIsDeletedWithoutTouchingMappings) {
  const std::string mapped = Entry("DCP CENTRIF", "P-101");
  MapTo("P-101", {mapped});
  std::string loose = Entry("DCP CENTRIF", "LOOSE");
  ASSERT_EQ(1, AddEquipProjectObject3(&project(), kArea, loose.c_str(), "loose", ""));

  EXPECT_NE(0, DeleteProjectObject2(&project(), loose.data(), 0));
  EXPECT_FALSE(Exists(project(), loose));
  EXPECT_EQ(std::vector<std::string>{mapped}, MappedNames("P-101"));
}

// A component that names a block is deleted only if that block's mapping lists it. The two cases
// fail differently: P-100 is mapped but does not list the stray, while P-101 has no mapping at
// all. Both calls return 0 and leave the component in place.
TEST_F(DeletionTest, ComponentNotListedInItsBlocksMappingIsKept) {
  const std::string mapped = Entry("DCP CENTRIF", "P-100");
  MapTo("P-100", {mapped});
  std::string stray = Entry("DCP CENTRIF", "STRAY");
  ASSERT_EQ(1, AddEquipProjectObject3(&project(), kArea, stray.c_str(), "stray", "P-100"));
  std::string unmapped_block = Entry("DCP CENTRIF", "ORPHAN");
  ASSERT_EQ(1,
            AddEquipProjectObject3(&project(), kArea, unmapped_block.c_str(), "orphan", "P-101"));

  EXPECT_EQ(0, DeleteProjectObject2(&project(), stray.data(), 0));
  EXPECT_EQ(0, DeleteProjectObject2(&project(), unmapped_block.data(), 0));
  EXPECT_TRUE(Exists(project(), stray));
  EXPECT_TRUE(Exists(project(), unmapped_block));
  EXPECT_EQ(std::vector<std::string>{mapped}, MappedNames("P-100"));
}

// A block's mapping may list a name with no component behind it and a
// component made from another block: the first stays listed, the second
// leaves its own block's mapping, and the mapping slots end in the order
// their last rewrites left them.
TEST_F(DeletionTest, DeletingABlockKeepsNamesItCannotDeleteAndEditsOtherBlocks) {
  const std::string a = Entry("DCP CENTRIF", "P-100-a");
  const std::string c = Entry("DCP CENTRIF", "P-100-c");
  const std::string x = Entry("DCP CENTRIF", "P-101-x");
  const std::string y = Entry("DCP CENTRIF", "P-101-y");
  MapTo("P-100", {a, c});
  MapTo("P-101", {x, y});
  MapTo("E-200", {Entry("DCP CENTRIF", "E-200")});
  const std::string ghost = Entry("DCP CENTRIF", "GHOST");
  const std::string listed = blockmap::JoinList({a, ghost, y, c});
  // Writes the slot directly, because a ghost name without a component and a name owned by P-101
  // are not what MapTo would record for P-100.
  ASSERT_NE(0, _tv_ld_13("projmap", "Mapped Names (Source-TALVEK)", "P-100", listed.c_str()));

  char kind[] = "PROJ";
  // The result is 1 even though the mapping keeps names afterwards, so callers cannot read it as
  // proof that the block is now unmapped.
  EXPECT_EQ(1, DeleteAllMappings_for_SimBlock(&project(), "P-100", "", kind));

  for (const std::string& name : {a, y, c}) EXPECT_FALSE(Exists(project(), name)) << name;
  EXPECT_TRUE(Exists(project(), x));
  // y stays listed here although its component is gone, because deleting it edits the mapping of
  // its own block, P-101, and not the one being worked through.
  EXPECT_EQ((std::vector<std::string>{ghost, y}), MappedNames("P-100"));
  EXPECT_EQ(std::vector<std::string>{x}, MappedNames("P-101"));
  // Rewriting a slot moves it to the end. Deleting a rewrites P-100, y rewrites P-101 and c
  // rewrites P-100 again, while E-200 is not rewritten, which gives E-200, P-101, P-100.
  EXPECT_EQ((std::vector<std::string>{"E-200", "P-101", "P-100"}),
            SlotNames("projmap", "Mapped Names (Source-TALVEK)"));
}

// The two entry points answer missing input differently: DeleteProjectObject2 returns 0 for a null
// or empty name, a null project or an unknown component, whereas the list function returns 1 for a
// null list or a null project.
TEST_F(DeletionTest, MissingArgumentsDeleteNothing) {
  EXPECT_EQ(0, DeleteProjectObject2(&project(), nullptr, 0));
  char empty[] = "";
  EXPECT_EQ(0, DeleteProjectObject2(&project(), empty, 0));
  char area[] = "GAS PLANT";
  EXPECT_EQ(0, DeleteProjectObject2(nullptr, area, 1));
  char missing[] = "NO SUCH COMPONENT";
  EXPECT_EQ(0, DeleteProjectObject2(&project(), missing, 0));
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), nullptr));
  CStrList blocks = ListOf({"P-100"});
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(nullptr, &blocks));
}

// The third argument selects what the name means: 1 looks for an area, while the component tests
// pass 0. The check therefore reopens the name with the area class.
TEST_F(DeletionTest, AreaIsDeletedWithTheAreaFlag) {
  char area[] = "COLUMNS";
  EXPECT_NE(0, DeleteProjectObject2(&project(), area, 1));
  CtvProjectObject object(area, kTvClassArea, &project(), 0);
  EXPECT_FALSE(object.IsValid());
}

TEST_F(DeletionTest, RecordObjectOfAnotherKindGoesWithItsSlot) {
  LoadRecords("ALTREC", R"({"objects": [{"name": "INDEX", "slots": {"X-1": "a", "X-2": "b"}},
                                          {"name": "X-1"}, {"name": "X-2"}]})");
  // Two things must go together, the object X-1 and the slot of the same name in INDEX. X-2 has
  // both as well, and keeps both.
  cco_delete_component3(&project(), "ALTREC", "X-1", "INDEX", "ALT");
  EXPECT_EQ(0, _tv_ld_27("ALTREC", "X-1"));
  EXPECT_NE(0, _tv_ld_27("ALTREC", "X-2"));
  EXPECT_EQ(std::vector<std::string>{"X-2"}, SlotNames("ALTREC", "INDEX"));
}

TEST_F(DeletionTest, HierarchyMembersAreDeletedBeforeTheHierarchyItself) {
  const std::string p100 = Entry("DCP CENTRIF", "P-100");
  const std::string p101 = Entry("DCP CENTRIF", "P-101");
  MapTo("P-100", {p100});
  MapTo("P-101", {p101});

  // Only the hierarchy is listed; P-100 and P-101 must be reached through its members.
  CStrList blocks = ListOf({"H-1"});
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
  EXPECT_EQ(0, IsMapped2("P-100"));
  EXPECT_EQ(0, IsMapped2("P-101"));
  EXPECT_FALSE(Exists(project(), p100));
  EXPECT_FALSE(Exists(project(), p101));
  // The hierarchy block has no mapping of its own.
  EXPECT_EQ(std::vector<std::string>{kMessage}, messages_);
}

TEST_F(DeletionTest, MappedHierarchyLosesItsMembersAndItsOwnComponents) {
  const std::string p100 = Entry("DCP CENTRIF", "P-100");
  const std::string own = Entry("DCP CENTRIF", "H-1");
  MapTo("P-100", {p100});
  // Unlike in the test before, the hierarchy is mapped itself, so its own component must go as
  // well as those of its members.
  MapTo("H-1", {own});

  CStrList blocks = ListOf({"H-1"});
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
  EXPECT_EQ(0, IsMapped2("H-1"));
  EXPECT_FALSE(Exists(project(), own));
  EXPECT_FALSE(Exists(project(), p100));
  // P-101, an unmapped member, shows the message once.
  EXPECT_EQ(std::vector<std::string>{kMessage}, messages_);
}

TEST_F(DeletionTest, UnmappedBlockInAListShowsTheMessageOnceAndTheOthersAreDeleted) {
  const std::string p100 = Entry("DCP CENTRIF", "P-100");
  const std::string p101 = Entry("DCP CENTRIF", "P-101");
  MapTo("P-100", {p100});
  MapTo("P-101", {p101});

  // The unmapped block stands between two mapped ones, so P-101 is deleted only if the loop goes
  // on after the failure.
  CStrList blocks = ListOf({"P-100", "E-200", "P-101"});
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
  EXPECT_EQ(std::vector<std::string>{kMessage}, messages_);
  EXPECT_EQ(0, IsMapped2("P-100"));
  EXPECT_EQ(0, IsMapped2("P-101"));
  EXPECT_FALSE(Exists(project(), p100));
  EXPECT_FALSE(Exists(project(), p101));

  char kind[] = "PROJ";
  // The block road reports an unmapped block with 0, while the list road above returned 1 for a
  // list that contained it.
  EXPECT_EQ(0, DeleteAllMappings_for_SimBlock(&project(), "E-200", "", kind));
}

// "REP_GEN" and "SIZE" are held across a block's or a list's deletion: a
// file the caller holds stays held, one the deletion loaded is released
// (and its deletions committed) when it returns.
// A project never sized has no "REP_GEN" or "SIZE": deleting its blocks'
// components (one by one, or a block's) makes neither.
TEST_F(DeletionTest, DeletingCreatesNoSizingRecordFiles) {
  const std::string p100 = Entry("DCP CENTRIF", "P-100");
  const std::string p101 = Entry("DCP CENTRIF", "P-101");
  MapTo("P-100", {p100});
  MapTo("P-101", {p101});
  std::string name = p100;
  EXPECT_NE(0, DeleteProjectObject2(&project(), name.data(), 0));
  CStrList blocks = ListOf({"P-101"});
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
  EXPECT_FALSE(Exists(project(), p101));
  for (const char* type : {"REP_GEN", "SIZE"}) EXPECT_FALSE(host::RecordFileExists(type)) << type;
}

// "REP_GEN" and "SIZE" are held across a block's or a list's deletion: a
// file the caller holds stays held, one the deletion loaded is released
// (and its deletions committed) when it returns.
TEST_F(DeletionTest, SizingRecordFilesKeepTheCallersLoads) {
  const std::string p100 = Entry("DCP CENTRIF", "P-100");
  const std::string p101 = Entry("DCP CENTRIF", "P-101");
  struct Case {
    const char* name;
    bool held;  // the caller holds "REP_GEN" and "SIZE"
    bool list;  // the list road, else the block road
  };
  // Crosses both roads with both hold states, because the list road spans several blocks in one
  // call and the block road is called once per block.
  const Case cases[] = {
      {"block, not held", false, false},
      {"block, held", true, false},
      {"list, not held", false, true},
      {"list, held", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The previous round deleted these components and mappings, so both are made again at the
    // start of each round.
    MapTo("P-100", {p100});
    MapTo("P-101", {p101});
    for (const char* type : {"REP_GEN", "SIZE"}) {
      LoadRecords(type, R"({"objects": [{"name": ")" + p100 + R"("}, {"name": ")" + p101 +
                            R"("}, {"name": "OTHER"}]})");
      if (c.held) ASSERT_NE(0, _tv_ld_32(type));
    }
    if (c.list) {
      CStrList blocks = ListOf({"P-100", "E-200", "P-101"});
      EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
    } else {
      char kind[] = "PROJ";
      EXPECT_EQ(1, DeleteAllMappings_for_SimBlock(&project(), "P-100", "", kind));
      EXPECT_EQ(1, DeleteAllMappings_for_SimBlock(&project(), "P-101", "", kind));
    }
    for (const char* type : {"REP_GEN", "SIZE"}) {
      SCOPED_TRACE(type);
      // The count must be back where the caller left it. With a held file, 2 would mean the
      // deletion kept a load of its own and 0 that it gave up the caller's.
      EXPECT_EQ(c.held ? 1 : 0, _tv_ld_57(type));
      // Gives back the test's own hold, so the record checks below and the next round start from
      // the same unheld state in all four cases.
      if (c.held) EXPECT_NE(0, _tv_ld_33(type));
      EXPECT_EQ(0, _tv_ld_27(type, p100.c_str()));
      EXPECT_EQ(0, _tv_ld_27(type, p101.c_str()));
      EXPECT_NE(0, _tv_ld_27(type, "OTHER"));
    }
    // The list rounds collect a message for E-200; clearing it keeps rounds from adding up.
    messages_.clear();
  }
}

// What a round trip must restore: the project's components, the areas'
// and the sized equipment's slots, and the current mapping records. An
// object without slots counts as absent.
std::map<std::string, std::string> Snapshot(CtvProject& project,
                                            const std::vector<std::string>& areas) {
  std::map<std::string, std::string> state;
  CStrList equipment;
  project.GetEquipment(equipment, nullptr, 1);
  // The equipment is stored as one joined string, so its order counts in a comparison. The slots
  // below go into a sorted map under their own keys, so their order does not.
  state["equipment"] = blockmap::JoinList(equipment.Items());
  std::vector<std::pair<std::string, std::string>> objects = {
      {"proj", "Sized Equipments"},
      {"projmap", "Mapped Names (Source-TALVEK)"},
      {"projmap", "Mapped Configurations"},
      {"projmap", "Mapped Areas"}};
  for (const std::string& area : areas) objects.emplace_back("proj", area);
  for (const auto& [type, object] : objects) {
    for (const std::string& slot : SlotNames(type.c_str(), object.c_str())) {
      char value[4096] = {};
      _tv_ld_10(type.c_str(), object.c_str(), slot.c_str(), value, "");
      // A key reads like "projmap/Mapped Areas/" followed by the slot name, which keeps equal slot
      // names in different objects apart.
      state[type + "/" + object + "/" + slot] = value;
    }
  }
  return state;
}

TEST_F(DeletionTest, MappingEveryBlockAndDeletingThemAllRestoresTheProject) {
  // Holds the two flowsheet areas of the case and the miscellaneous area, so a component filed
  // under any of them shows up in the snapshot.
  const std::vector<std::string> areas = {"GAS PLANT", "COLUMNS", "Miscellaneous Flowsheet Area"};
  const auto before = Snapshot(project(), areas);

  CtvSimCase sim_case(project().UserInstance(), "proc", project().ProjectName(),
                      project().ScenarioName(), 0, 4);
  ASSERT_TRUE(sim_case.IsValid());
  CStrList blocks;
  sim_case.GetUnitOps(blocks);
  // Five is the four blocks plus H-1, so the hierarchy is mapped and deleted along with its
  // members.
  ASSERT_GE(blocks.GetLength(), 5);
  for (const std::string& block : blocks.Items()) {
    std::string key = block;
    char model[512] = {};
    GetSimModelName(key.c_str(), model);
    // Only C-1 has the STAGECOL model and goes to COLUMNS; the other blocks, H-1 included, go to
    // the gas plant area.
    const char* area = std::string(model) == "STAGECOL" ? "COLUMNS" : kArea;
    ASSERT_EQ(1, Map_A_Block(&project(), "PROJ", area, key.data(), 1)) << block;
  }
  CStrList equipment;
  project().GetEquipment(equipment, nullptr, 1);
  // Sizing fills "Sized Equipments", so the deletion has those entries to remove too.
  ASSERT_EQ(1, CtvAppTasks::Sizing(nullptr, project().UserInstance(), project().ProjectName(),
                                   project().ScenarioName(), &equipment, 0));
  ASSERT_EQ(equipment.Items(), SlotNames("proj", "Sized Equipments"));
  // Guards the final comparison: if mapping had changed nothing, before and after would be equal
  // without any deletion working.
  ASSERT_NE(before, Snapshot(project(), areas));
  ASSERT_NE(0, IsMapped2("P-100"));
  ASSERT_NE(0, IsMapped2("C-1"));

  // The pumps are in the list themselves and are also members of H-1, so the deletion can come
  // across the same block twice.
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
  EXPECT_EQ(before, Snapshot(project(), areas));
  for (const std::string& block : blocks.Items()) EXPECT_EQ(0, IsMapped2(block.c_str())) << block;
}

// The single-block road records mappings of any length; deleting one of
// their components, or all of them, must not lose the names past the first
// 4095 characters.
TEST_F(DeletionTest, MappingLongerThanAnyNameBufferIsDeletedWhole) {
  std::vector<std::string> entries;
  for (int i = 0; i < 60; ++i) {
    // The run of 80 letters makes 60 entries exceed 4800 characters in total, and the number at
    // the end keeps them distinct.
    entries.push_back(Entry("DCP CENTRIF", "P-100-" + std::string(80, 's') + std::to_string(i)));
  }
  ASSERT_GT(blockmap::JoinList(entries).size(), 4096u);
  std::string block = "P-100";
  std::string targets = blockmap::JoinList(entries);
  char model[512] = "PUMP";
  ASSERT_EQ(1, MapBlockToTarget("PROJ", kArea, block.data(), model, "", targets.data(), &project(),
                                "proj", 1, 1));
  // Reads the slot with a 16384-character buffer and passes its size, so the comparison sees the
  // full value and not a shortened one.
  auto whole = [] {
    std::vector<char> out(16384, '\0');
    _tv_ld_10("projmap", "Mapped Names (Source-TALVEK)", "P-100", out.data(), "", out.size());
    return std::string(out.data());
  };
  ASSERT_EQ(blockmap::JoinList(entries), whole());

  std::string first = entries.front();
  EXPECT_NE(0, DeleteProjectObject2(&project(), first.data(), 0));
  entries.erase(entries.begin());
  const auto kept = blockmap::SplitList(whole());
  EXPECT_EQ(entries.size(), kept.size());
  // Comparing to a bool keeps a failure from printing dozens of long names; the size check above
  // already tells how many were lost.
  EXPECT_TRUE(kept == entries);

  char kind[] = "PROJ";
  EXPECT_EQ(1, DeleteAllMappings_for_SimBlock(&project(), "P-100", "", kind));
  EXPECT_EQ(0, IsMapped2("P-100"));
  // Counts the survivors, so one number reports a partial deletion. The first entry was erased
  // from the vector above and is not looked up again.
  const auto left = std::count_if(entries.begin(), entries.end(), [&](const std::string& entry) {
    return Exists(project(), entry);
  });
  EXPECT_EQ(0, left);
}

using HierarchyCycleTest = blockmap_testing::ScenarioTest;

// Hierarchy blocks that contain each other end the descent instead of
// recursing without end; the hierarchy met again inside itself is left to
// the level that reached it first, where its own mapping goes after its
// members.
TEST_F(HierarchyCycleTest, HierarchyCycleEndsTheDescent) {
  // H-A contains H-B and H-B contains H-A, while P-1 comes after H-B in H-A's members, so it is
  // deleted only if the descent returns from the cycle and carries on.
  ImportCase(R"({"blocks": [{"name": "P-1", "model": "PUMP", "flowsheet": "GAS PLANT"}],
    "hierarchies": [{"name": "H-A", "model": "HIERARCHY", "members": ["H-B", "P-1"]},
                    {"name": "H-B", "model": "HIERARCHY", "members": ["H-A"]}]})");
  // H-B is left unmapped on purpose, which makes it the only source of a message.
  for (const char* key : {"P-1", "H-A"}) {
    std::string block(key);
    std::string targets = Entry("DCP CENTRIF", key);
    char model[512] = {};
    GetSimModelName(key, model);
    ASSERT_STRNE("", model);
    ASSERT_EQ(1, MapBlockToTarget("PROJ", kArea, block.data(), model, "", targets.data(),
                                  &project(), "proj", 1, 1));
    ASSERT_NE(0, IsMapped2(key));
    ASSERT_TRUE(Exists(project(), Entry("DCP CENTRIF", key)));
  }

  CStrList blocks = ListOf({"H-A"});
  // H-A leads to H-B, whose member H-A is already being worked on and is passed over. H-B then
  // finds no mapping, P-1 loses its component, and H-A's own mapping goes last.
  EXPECT_EQ(1, DeleteAllMappings_for_ListofSimBlock(&project(), &blocks));
  EXPECT_EQ(0, IsMapped2("P-1"));
  EXPECT_EQ(0, IsMapped2("H-A"));
  EXPECT_FALSE(Exists(project(), Entry("DCP CENTRIF", "P-1")));
  EXPECT_FALSE(Exists(project(), Entry("DCP CENTRIF", "H-A")));
  // Only H-B, which has no mapping of its own, shows the message.
  EXPECT_EQ(std::vector<std::string>{kMessage}, messages_);
}

}  // namespace
