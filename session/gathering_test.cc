// Gathering: the last and current mappings of a run's blocks, hierarchy
// expansion, substitution, areas and target displays, on small imported
// cases.
#include "session/gathering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockmap/components.h"
#include "blockmap/records.h"
#include "blockmap/session.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "session/session_test_access.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using Access = CtvMapTestAccess;
using blockmap_testing::Entry;
using blockmap_testing::kProject;
using blockmap_testing::kScenario;
using blockmap_testing::MappedNames;
using blockmap_testing::SlotText;

// The tests write these two lists in "map" by hand instead of running a commit. The first maps a
// unit-op key to the display name it was committed under, the second a block name to its target
// entries.
constexpr char kLastIds[] = "Last Mapping Mapped Ids";
constexpr char kLastNames[] = "Last Mapping Mapped Names (Source-TALVEK)";

// Keeps a text that was never set ("(none)") apart from one set to "", and avoids building a
// std::string from a null pointer, which is undefined.
std::string Or(const char* text, const char* none = "(none)") {
  return text == nullptr ? none : text;
}

// Sessions are built in memory here and their private steps called one at a time through Access,
// so a test can check one gathering step without running the others or a commit.
class GatheringTest : public blockmap_testing::ScenarioTest {
 protected:
  // A session on the fixture scenario with the given blocks.
  CtvMap Session(const std::vector<std::string>& blocks,
                 VRX_MAP_BASIS basis = VRX_MAP_BASIS_SIM_DATA) {
    CtvMap session(nullptr, 0, kProject, kScenario);
    CStrList list;
    for (const std::string& block : blocks) list.Append(block.c_str());
    session.SetUnitOps(list);
    // GetCurrentMapping chooses between the last records and a new proposal by this value, so it
    // has to be set before that call.
    Access::MapBasis(session) = basis;
    return session;
  }

  // Creates a component of the block in the miscellaneous area, with the
  // display name a creation gives it (model field first), and records it
  // as the block's current mapping.
  void CreateComponent(const std::string& block, const std::string& entry,
                       const std::string& display) {
    // The first 14 characters of an entry are its blank-padded model field: "DHE TEMA EXCH E-1"
    // with display "Feed Heater" gives "DHE TEMA EXCH Feed Heater". A failing ASSERT leaves this
    // helper but not the calling test, which goes on marked as failed.
    ASSERT_EQ(AddEquipProjectObject3(&project(), "Miscellaneous Flowsheet Area", entry.c_str(),
                                     (entry.substr(0, 14) + display).c_str(), block.c_str()),
              1);
    // GetLastMapping deletes nothing for a block that is not mapped, so the deletion test depends
    // on this step as well as on the component itself.
    ASSERT_EQ(Update_Projmap(block.c_str(), entry.c_str()), 1);
  }

  // `name` is the whole target entry, model field included, not the display name.
  bool ComponentExists(const std::string& name) {
    return CtvProjectObject(name.c_str(), kTvClassComponent, &project(), 0).IsValid() != 0;
  }
};

// ---- Target displays ---------------------------------------------------------------

TEST_F(GatheringTest, TargetDisplaysKeepTheComponentsSuffix) {
  ImportCase(R"({"blocks": [{"name": "B1", "model": "HEATER", "display_name": "Feed Heater"},
                            {"name": "B2", "model": "HEATER"}]})");
  // The suffix starts after the model field and the block name: for "DHE TEMA EXCH B1-2" that is
  // position 14 + 2 = 16, leaving "-2". The cut is at the first dash, so "-drive-a" survives
  // whole. An entry that ends at or before that position, such as "DHE" or an empty one, still
  // gets a line with the bare display name, which keeps lines and entries paired. B2 has no
  // display name and appears under its block name.
  const struct {
    const char* block;
    std::string targets;
    const char* displays;
  } cases[] = {
      {"B1", Entry("DHE TEMA EXCH", "B1-2"), "Feed Heater-2"},
      {"B1", Entry("DHE TEMA EXCH", "B1"), "Feed Heater"},
      {"B1", Entry("DHE TEMA EXCH", "B1-2") + "\n" + Entry("EDR MOTOR", "B1-drive-a"),
       "Feed Heater-2\nFeed Heater-drive-a"},
      {"B1", "DHE", "Feed Heater"},
      {"B1", Entry("DHE TEMA EXCH", "B1") + "\n\n" + Entry("DCP CENTRIF", "B1-3"),
       "Feed Heater\nFeed Heater\nFeed Heater-3"},
      {"B2", Entry("DHE TEMA EXCH", "B2-1"), "B2-1"},
      {"B2", Entry("DHE TEMA EXCH", "B2"), "B2"},
      // A newline in a caller's block name stays inside its one line.
      {"B\n3", Entry("DHE TEMA EXCH", "B"), "B 3"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.targets);
    // GetTargetDisplay takes no buffer size and may write up to the full list capacity, so callers
    // must provide all 6144 characters.
    char displays[6144] = "untouched";
    GetTargetDisplay(c.block, c.targets.c_str(), displays);
    EXPECT_STREQ(displays, c.displays);
  }

  for (const auto& [block, targets] : std::vector<std::pair<const char*, const char*>>{
           {nullptr, "DHE TEMA EXCH B1"}, {"", "DHE TEMA EXCH B1"}, {"B1", nullptr}, {"B1", ""}}) {
    // A short buffer is enough here because the argument checks return before anything is written;
    // the preset text proves that.
    char displays[16] = "untouched";
    GetTargetDisplay(block, targets, displays);
    EXPECT_STREQ(displays, "untouched");
  }
}

TEST_F(GatheringTest, TargetDisplaysEndAfterAWholeLineWithinTheBuffer) {
  // A 500-character display name: 12 lines take 6023 characters with their
  // newlines, a 13th would pass the 6144 of the buffer.
  const std::string display(500, 'd');
  ImportCase(R"({"blocks": [{"name": "B1", "model": "HEATER", "display_name": ")" + display +
             R"("}]})");
  std::vector<std::string> entries(13, Entry("DHE TEMA EXCH", "B1"));
  // The 16 characters past the list capacity are guards, and the fill leaves no terminator, so
  // reading the result back as a string relies on the one GetTargetDisplay writes.
  std::vector<char> displays(6144 + 16, 'x');
  GetTargetDisplay("B1", blockmap::JoinList(entries).c_str(), displays.data());
  const std::string written(displays.data());
  // Twelve lines of 500 characters and 11 separators make 6011; a thirteenth line would bring the
  // list to 6512, so it is dropped whole rather than cut in the middle.
  EXPECT_EQ(written, blockmap::JoinList(std::vector<std::string>(12, display)));
  // Index 6144 is the first character outside the buffer a caller has to provide.
  EXPECT_EQ(displays[6144], 'x');
}

// ---- Substitution, areas and hierarchies ----------------------------------------------

TEST_F(GatheringTest, SubstitutionReplacesBlocksByTheirSubstitutes) {
  ImportCase(R"({"blocks": [{"name": "K-1", "model": "COMPR"}, {"name": "K-2", "model": "COMPR"},
                            {"name": "P-1", "model": "PUMP"}]})");
  CStrList blocks;
  blocks.Append("P-1");
  blocks.Append("B1");
  // B1 is not a block of this case, yet it stays in the list: the function looks for substitutions
  // and does not check that a block exists.
  EXPECT_EQ(blockmap::session::SubstituteSelectedBlocks(0, blocks), 0);
  EXPECT_EQ(blocks.Items(), (std::vector<std::string>{"P-1", "B1"}));

  ImportCase(R"({"blocks": [{"name": "K-1", "model": "COMPR"}, {"name": "K-2", "model": "COMPR"},
                            {"name": "P-1", "model": "PUMP"}],
                 "substitutions": {"B1": ["K-1", "K-2"]}})");
  // K-1 and K-2 take the place B1 had, after P-1, because the result list is built in the order of
  // the input.
  EXPECT_EQ(blockmap::session::SubstituteSelectedBlocks(0, blocks), 1);
  EXPECT_EQ(blocks.Items(), (std::vector<std::string>{"P-1", "K-1", "K-2"}));
  // A second call finds no substitution for K-1 or K-2 and returns 0. Within one call, substitutes
  // are appended without being looked up themselves.
  EXPECT_EQ(blockmap::session::SubstituteSelectedBlocks(0, blocks), 0);
  EXPECT_EQ(blocks.Items(), (std::vector<std::string>{"P-1", "K-1", "K-2"}));
}

TEST_F(GatheringTest, AreasNameTheBlocksFlowsheet) {
  ImportCase(R"({"blocks": [{"name": "P-1", "model": "PUMP", "flowsheet": "GAS PLANT"},
                            {"name": "P-2", "model": "PUMP"},
                            {"name": "P-3", "model": "PUMP", "flowsheet": ""}]})");
  // P-2 names no flowsheet and falls under the miscellaneous area, while the explicitly blank one
  // of P-3 and the unknown block NOPE yield no parent flowsheet and so 0. The trailing blank
  // belongs to the designation.
  const struct {
    const char* block;
    int result;
    const char* area;
  } cases[] = {
      {"P-1", 1, "__AREA__GAS PLANT "},
      {"P-2", 1, "__AREA__Miscellaneous Flowsheet Area "},
      {"P-3", 0, "untouched"},
      {"NOPE", 0, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.block);
    std::string area = "untouched";
    EXPECT_EQ(blockmap::session::GetBlockFlowsheetArea(0, kProject, kScenario, c.block, area),
              c.result);
    EXPECT_EQ(area, c.area);
  }
}

TEST_F(GatheringTest, HierarchyBlocksAreReplacedByTheirMembersOnce) {
  ImportCase(R"({"blocks": [{"name": "P-1", "model": "PUMP"}, {"name": "P-2", "model": "PUMP"},
                            {"name": "E-1", "model": "HEATER"}, {"name": "E-2", "model": "HEATER"}],
                 "hierarchies": [{"name": "H-1", "members": ["P-1", "H-3"]},
                                 {"name": "H-2", "members": ["E-1"]},
                                 {"name": "H-3", "members": ["P-2"]}]})");
  // Members go to the end of the list and the hierarchy block is then deleted. After H-1 the list
  // is H-2, E-2, P-1, H-3; after H-2 it is E-2, P-1, H-3, E-1. With two hierarchy blocks side by
  // side, a loop that walked the changing list by position would skip H-2.
  CtvMap session = Session({"H-1", "H-2", "E-2"});
  Access::AddSubflowsheetObjects(session);
  // Both consecutive hierarchy blocks are expanded; the member H-3 that
  // came in with H-1 is not examined again.
  EXPECT_EQ(Access::UnitOps(session).Items(),
            (std::vector<std::string>{"E-2", "P-1", "H-3", "E-1"}));

  // An empty list returns before any simulation case is opened.
  CtvMap empty = Session({});
  Access::AddSubflowsheetObjects(empty);
  EXPECT_EQ(Access::UnitOps(empty).GetLength(), 0);
}

// ---- Last mapping ------------------------------------------------------------------------

constexpr char kLastCase[] = R"({"blocks": [
  {"name": "E-1", "model": "HEATER", "unitop_id": "U-E1",
   "ee_mapping": ["DHE TEMA EXCH E-1", "DHE TEMA EXCH E-1-2"]},
  {"name": "T-1", "model": "STAGECOL", "ee_mapping": ["DTW TRAYED    T-1-tower"],
   "ee_configuration": "STANDARD COLUMN"},
  {"name": "P-1", "model": "PUMP", "ee_mapping": ["DCP CENTRIF   P-1"], "ee_configuration": "X"},
  {"name": "J-1", "model": "connect", "ee_mapping": ["DCP CENTRIF   J-1"]},
  {"name": "H-1", "model": "HEATER", "hidden": "YES", "ee_mapping": ["DHE TEMA EXCH H-1"]},
  {"name": "V-1", "model": "FLASH2", "unitop_id": "U-V1"},
  {"name": "V-2", "model": "FLASH2"},
  {"name": "V-3", "model": "FLASH2"},
  {"name": "V-4", "model": "FLASH2"}
]})";

TEST_F(GatheringTest, LastMappingRecordsWhatTheSimulatorCarries) {
  ImportCase(kLastCase);
  // Three of these must leave no record: J-1 is a connector (its model matches in any letter
  // case), H-1 is hidden, and V-3 carries no simulator mapping. The first two do carry one, so it
  // is their exclusion that is tested.
  CtvMap session = Session({"E-1", "T-1", "P-1", "J-1", "H-1", "V-3"});
  Access::GetLastMapping(session);
  const CtvMap::Table& last = Access::LastMapping(session);
  std::vector<std::string> keys;
  for (const auto& entry : last) keys.push_back(entry.first);
  // The table iterates in key order, not in the order of the run. E-1 is filed under its unit-op
  // id U-E1; the other two have no id and use their names.
  EXPECT_EQ(keys, (std::vector<std::string>{"P-1", "T-1", "U-E1"}));

  const CtvMapStruct& heater = *last.at("U-E1");
  EXPECT_STREQ(heater.UnitOp(), "E-1");
  EXPECT_STREQ(heater.Target(), "DHE TEMA EXCH E-1\nDHE TEMA EXCH E-1-2");
  EXPECT_STREQ(heater.Model(), "HEATER");
  EXPECT_EQ(heater.Config(), nullptr);
  EXPECT_STREQ(last.at("T-1")->Config(), "STANDARD COLUMN");
  // Only configuration models keep a configuration.
  EXPECT_EQ(last.at("P-1")->Config(), nullptr);

  // A block already in the table keeps its earlier record.
  CtvMapStruct& kept = *Access::LastMapping(session).at("P-1");
  // The changed text marks the record: the second gathering builds a new one for P-1, but
  // try_emplace does not replace what the key already holds.
  kept.SetTargets("earlier");
  Access::GetLastMapping(session);
  EXPECT_STREQ(Access::LastMapping(session).at("P-1")->Target(), "earlier");
}

TEST_F(GatheringTest, LastMappingDeletesVanishedAndHiddenMappings) {
  ImportCase(kLastCase);
  const struct {
    const char* block;
    std::string entry;
    bool deleted;
  } blocks[] = {
      // Hidden and mapped: its mappings go.
      {"H-1", Entry("DHE TEMA EXCH", "H-1"), true},
      // No simulator mapping left, committed under its unit-op id.
      {"V-1", Entry("DVT CYLINDER", "V-1"), true},
      // No simulator mapping left, among the last mapped names.
      {"V-2", Entry("DVT CYLINDER", "V-2"), true},
      // No simulator mapping, never committed: left alone.
      {"V-3", Entry("DVT CYLINDER", "V-3"), false},
      // A connector is never touched.
      {"J-1", Entry("DCP CENTRIF", "J-1"), false},
  };
  for (const auto& b : blocks) CreateComponent(b.block, b.entry, b.block);
  // The id list is searched by unit-op key, so the slot is U-V1 and not V-1. V-2 below is entered
  // in the name list alone, so both ways of recognising an earlier commit are covered.
  ASSERT_TRUE(_tv_ld_13("map", kLastIds, "U-V1", "V-1"));
  ASSERT_TRUE(_tv_ld_13("map", kLastNames, "V-2", Entry("DVT CYLINDER", "V-2").c_str()));
  ASSERT_TRUE(_tv_ld_13("map", kLastIds, "J-1", "J-1"));

  // Committed as not to be mapped: nothing to delete, and no message.
  ASSERT_TRUE(_tv_ld_13("map", kLastIds, "V-4", "V-4"));
  // Both lists know V-4, so deletion is attempted, but the block is not mapped and the attempt
  // ends there without a message.
  ASSERT_TRUE(_tv_ld_13("map", kLastNames, "V-4", ""));

  CtvMap session = Session({"H-1", "V-1", "V-2", "V-3", "J-1", "V-4"});
  Access::GetLastMapping(session);
  // H-1 and J-1 carry simulator mappings and still get no record; the V blocks carry none to
  // record.
  EXPECT_TRUE(Access::LastMapping(session).empty());
  EXPECT_TRUE(messages_.empty()) << messages_.front();
  for (const auto& b : blocks) {
    SCOPED_TRACE(b.block);
    EXPECT_EQ(IsMapped2(b.block), b.deleted ? 0 : 1);
    EXPECT_EQ(ComponentExists(b.entry), !b.deleted);
  }
}

// ---- Current mapping -----------------------------------------------------------------------

constexpr char kCurrentCase[] = R"({"blocks": [
  {"name": "E-1", "model": "HEATER", "unitop_id": "U-E1", "display_name": "Feed Heater",
   "flowsheet": "GAS PLANT"},
  {"name": "T-1", "model": "STAGECOL"},
  {"name": "J-1", "model": "CONNECT"},
  {"name": "H-1", "model": "HEATER", "hidden": "YES"}
]})";

TEST_F(GatheringTest, CurrentMappingProposesByTheBasis) {
  ImportCase(kCurrentCase);
  CtvMap session = Session({"E-1", "T-1", "J-1", "H-1"});
  Access::GetCurrentMapping(session);
  const CtvMap::Table& current = Access::CurrentMapping(session);
  // Later lookups use at(), which throws for a missing key, so the test stops here if the count is
  // off.
  ASSERT_EQ(current.size(), 2u);

  const CtvMapStruct& heater = *current.at("U-E1");
  EXPECT_STREQ(heater.UnitOp(), "E-1");
  EXPECT_STREQ(heater.Model(), "HEATER");
  EXPECT_STREQ(heater.Area(), "__AREA__GAS PLANT ");
  EXPECT_EQ(Or(heater.Target()), Entry("DHE TEMA EXCH", "E-1"));
  EXPECT_STREQ(heater.Display(), "Feed Heater");
  EXPECT_EQ(heater.Config(), nullptr);

  const CtvMapStruct& column = *current.at("T-1");
  EXPECT_STREQ(column.Config(), "STANDARD COLUMN");
  EXPECT_STREQ(column.Area(), "__AREA__Miscellaneous Flowsheet Area ");
  // Building the expected text through the exported function avoids spelling out the column's
  // proposed components, and checks that the record and the export agree.
  char displays[6144] = "";
  GetTargetDisplay("T-1", column.Target(), displays);
  EXPECT_STREQ(column.Display(), displays);
  EXPECT_NE(std::string(column.Target()).find("T-1-tower"), std::string::npos);

  // The hidden block is flagged for the data share; the connector is left.
  EXPECT_EQ(SlotText("proc", "H-1", "__BDS_MAPPING_FLAG__"), "1");
  EXPECT_EQ(SlotText("proc", "J-1", "__BDS_MAPPING_FLAG__"), "");
}

TEST_F(GatheringTest, LastSessionProposesNothing) {
  ImportCase(kCurrentCase);
  CtvMap session = Session({"E-1", "T-1"}, VRX_MAP_BASIS_LAST_SESSION);
  Access::GetCurrentMapping(session);
  for (const auto& [key, record] : Access::CurrentMapping(session)) {
    SCOPED_TRACE(key);
    // The expected value is "" and not "(none)": a record is still made for the block, with its
    // targets set to an empty text.
    EXPECT_EQ(Or(record->Target()), "");
    EXPECT_EQ(Or(record->Display()), "");
  }
  // T-1 has a configuration model, so its configuration is set even when the proposal is empty.
  // at() also fails the test if the table is empty, in which case the loop above would check
  // nothing.
  EXPECT_EQ(Or(Access::CurrentMapping(session).at("T-1")->Config()), "");
}

TEST_F(GatheringTest, ProposedComponentsLeaveTheSelectionOfLastMappedOnes) {
  ImportCase(kCurrentCase);
  ProjectSelection selection;
  // The selection is shared through the host, so the entries added here are seen by the separate
  // ProjectSelection that GetCurrentMapping creates. Just the proposed targets are taken out of
  // it, which is why OTHER stays.
  selection.addToSelectedProjectComponentList(Entry("DHE TEMA EXCH", "E-1").c_str(), "old");
  selection.addToSelectedProjectComponentList("DCP CENTRIF   OTHER", "other");
  CtvMap session = Session({"E-1"});
  Access::GetCurrentMapping(session);
  const auto selected = host::SelectedProjectComponents();
  ASSERT_EQ(selected.size(), 1u);
  EXPECT_EQ(selected[0].first, "DCP CENTRIF   OTHER");
}

TEST_F(GatheringTest, LastMappingBasisFallsBackToSimulatorData) {
  ImportCase(kCurrentCase);
  CtvMap by_data = Session({"E-1", "T-1"});
  Access::GetCurrentMapping(by_data);
  // GetLastMapping is not run, so the last-mapping table is empty and both blocks take the
  // fallback: a proposal from simulator data, even though the session's basis is another one.
  CtvMap by_last = Session({"E-1", "T-1"}, VRX_MAP_BASIS_LAST_MAPPING);
  Access::GetCurrentMapping(by_last);
  for (const char* key : {"U-E1", "T-1"}) {
    SCOPED_TRACE(key);
    const CtvMapStruct& expected = *Access::CurrentMapping(by_data).at(key);
    const CtvMapStruct& got = *Access::CurrentMapping(by_last).at(key);
    EXPECT_EQ(Or(got.Target()), Or(expected.Target()));
    EXPECT_EQ(Or(got.Display()), Or(expected.Display()));
    EXPECT_EQ(Or(got.Config()), Or(expected.Config()));
  }
}

// With basis "Last Mapping" a block's last record gives its targets and
// each component's display; a display name changed since the last commit
// replaces the old one in front of the component's suffix.
TEST_F(GatheringTest, LastMappingBasisShowsTheComponentsWithTheCurrentDisplayName) {
  ImportCase(R"({"blocks": [
    {"name": "E-1", "model": "HEATER", "unitop_id": "U-E1", "display_name": "Main Heater"},
    {"name": "E-2", "model": "HEATER", "unitop_id": "U-E2", "display_name": "Cooler"},
    {"name": "E-3", "model": "HEATER", "display_name": "Trim Heater"},
    {"name": "T-1", "model": "STAGECOL", "display_name": "Splitter"}]})");
  const std::string e1 = Entry("DHE TEMA EXCH", "E-1");
  const std::string e1_2 = Entry("DHE TEMA EXCH", "E-1-2");
  CreateComponent("E-1", e1, "Feed Heater");
  CreateComponent("E-1", e1_2, "Feed Heater-2");
  CreateComponent("E-2", Entry("DHE TEMA EXCH", "E-2"), "Cooler-x");
  // E-1 was committed as "Feed Heater" (11 characters) and is now "Main Heater", so "Feed
  // Heater-2" loses its first 11 characters and "-2" is put behind the new name. "COOLER" equals
  // "Cooler" without regard to case, so E-2 does not count as renamed.
  ASSERT_TRUE(_tv_ld_13("map", kLastIds, "U-E1", "Feed Heater"));
  ASSERT_TRUE(_tv_ld_13("map", kLastIds, "U-E2", "COOLER"));

  CtvMap session = Session({"E-1", "E-2", "E-3", "T-1"}, VRX_MAP_BASIS_LAST_MAPPING);
  // Fills the last-mapping table directly, so targets and configurations can be chosen freely. The
  // model is left unset because GetCurrentMapping asks for the block's model itself.
  auto last = [&](const char* key, const char* block, const std::string& targets,
                  const char* configuration) {
    auto record = std::make_unique<CtvMapStruct>();
    record->SetUnitOp(block);
    record->SetTargets(targets.c_str());
    record->SetConfig(configuration);
    Access::LastMapping(session).emplace(key, std::move(record));
  };
  // E-1 is a heater, not a configuration model, so this configuration must not reach the current
  // record.
  last("U-E1", "E-1", e1 + "\n" + e1_2, "IGNORED");
  last("U-E2", "E-2", Entry("DHE TEMA EXCH", "E-2"), nullptr);
  // No component exists for this entry, so its "-9" does not show: the line is the registered
  // display name alone.
  last("E-3", "E-3", Entry("DHE TEMA EXCH", "E-3-9"), nullptr);
  last("T-1", "T-1", Entry("DTW TRAYED", "T-1-tower"), "STANDARD COLUMN");
  Access::GetCurrentMapping(session);

  const CtvMap::Table& current = Access::CurrentMapping(session);
  const struct {
    const char* key;
    const char* displays;
    const char* configuration;
  } cases[] = {
      // Renamed from "Feed Heater": the suffixes stay.
      {"U-E1", "Main Heater\nMain Heater-2", "(none)"},
      // The same name in another letter case: the component's own display.
      {"U-E2", "Cooler-x", "(none)"},
      // No component and no committed name: the registered display name.
      {"E-3", "Trim Heater", "(none)"},
      {"T-1", "Splitter", "STANDARD COLUMN"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const CtvMapStruct& record = *current.at(c.key);
    EXPECT_STREQ(record.Target(), Access::LastMapping(session).at(c.key)->Target());
    EXPECT_EQ(Or(record.Display()), c.displays);
    EXPECT_EQ(Or(record.Config()), c.configuration);
  }
}

TEST_F(GatheringTest, NothingIsGatheredForAProjectThatIsNotThere) {
  ImportCase(kCurrentCase);
  // The project name is the one thing wrong here; GetCurrentMapping returns on the invalid project
  // before it looks at a block.
  CtvMap session(nullptr, 0, "NOPROJECT", kScenario);
  CStrList blocks;
  blocks.Append("E-1");
  session.SetUnitOps(blocks);
  Access::GetCurrentMapping(session);
  EXPECT_TRUE(Access::CurrentMapping(session).empty());
}

}  // namespace
