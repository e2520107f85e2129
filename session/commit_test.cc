// Committing a session's mapping: changed blocks recreated, unchanged ones
// refreshed, "_DO_NOT_MAP", and the records kept for the next run.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "blockmap/records.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/records.h"
#include "session/session_fixture.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::MappedNames;
using blockmap_testing::RecordTexts;
using blockmap_testing::SlotText;
using Access = CtvMapTestAccess;

// Commits small mapping tables through AddMap and checks the project, the mapping records and the
// session's component list afterwards. A test usually fills the current table, commits it so that
// it becomes the last one, then fills the table again and commits the variation under test. A
// "MARK" slot written between two commits tells a refreshed component from a recreated one,
// because it is lost when the component is deleted.
constexpr char kCase[] = R"({"blocks": [
  {"name": "E-100", "model": "HEATX", "flowsheet": "GAS PLANT", "display_name": "Feed Heater",
   "unitop_id": "U-E100"},
  {"name": "P-100", "model": "PUMP", "flowsheet": "GAS PLANT"},
  {"name": "T-100", "model": "STAGECOL", "flowsheet": "GAS PLANT"}
]})";

// Two entries with the same model code and different names, so that one block can own two
// components whose order can be swapped.
const std::string kHeater = Entry("DHE TEMA EXCH", "E-100");
const std::string kHeater2 = Entry("DHE TEMA EXCH", "E-100-2");
const std::string kPump = Entry("DCP CENTRIF", "P-100");

class CommitTest : public blockmap_testing::SessionTest {
 protected:
  void SetUp() override {
    SessionTest::SetUp();
    ImportCase(kCase);
  }
  bool Exists(const std::string& component) {
    CtvProjectObject c(component.c_str(), kTvClassComponent, &project(), 0);
    return c.IsValid() != 0;
  }
  // Commits the current table; afterwards it is the last-mapping table.
  void Commit() {
    // A failed assertion leaves this helper before the tables are moved, but it does not by itself
    // end the calling test.
    ASSERT_EQ(1, Access::AddMap(session()));
    CurrentBecomesLast();
  }
  // What the gathering proposes under "Default and Simulator Data".
  RecordTexts Proposed(const std::string& block) {
    // The model name is fetched first because the gathering takes it as input. The display lines
    // in the result stay empty for the test to fill in.
    char model[512] = {}, configuration[2048] = {}, targets[2048] = {};
    GetSimModelName(block.c_str(), model);
    MapGetTarget2(&project(), block.c_str(), model, configuration, targets,
                  VRX_MAP_BASIS_SIM_DATA);
    return {block, model, targets, "", configuration};
  }
};

TEST_F(CommitTest, IsMappingDoneComparesEntriesInAnyOrder) {
  struct Case {
    const char* last;
    const char* current;
    int changed;
  };
  // A null list counts as empty, and the blank line in "A\n\nB" is not an entry, so that case
  // equals "B\nA".
  const std::vector<Case> cases = {
      {"", "", 1},        {"A\nB", "B\nA", 0}, {"A\nB", "A", 1},   {"A", "A\nB", 1},
      {"A\nB", "A\nC", 1}, {"A", "A", 0},       {"A\n\nB", "B\nA", 0}, {nullptr, "A", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.last == nullptr ? "(null)" : c.last) + " / " + c.current);
    EXPECT_EQ(c.changed, Access::IsMappingDone(session(), c.last, c.current));
  }
}

TEST_F(CommitTest, EmptyProjectCreatesEveryBlockWhateverTheLastTableHolds) {
  // The last table holds the same target as the current one, which would normally mean unchanged.
  // The project has no equipment, though, so the heater must still be created.
  AddLast({"E-100", "HEATX", kHeater, "", ""});
  AddCurrent({"E-100", "HEATX", kHeater, "Feed Heater", ""});
  AddCurrent({"P-100", "PUMP", kPump, "", ""});
  ASSERT_EQ(1, Access::AddMap(session()));
  EXPECT_TRUE(Exists(kHeater));
  EXPECT_TRUE(Exists(kPump));
  EXPECT_EQ(std::vector<std::string>{kHeater}, MappedNames("E-100"));
  EXPECT_EQ(kHeater, SlotText("map", "Last Mapping Mapped Names (Source-TALVEK)", "E-100"));
  // The last-mapping ids hold the block's display name by its key.
  EXPECT_EQ("Feed Heater", SlotText("map", "Last Mapping Mapped Ids", "E-100"));
  const std::vector<std::string> components = Access::Components(session()).Items();
  EXPECT_EQ((std::vector<std::string>{kHeater, kPump}), components);
}

TEST_F(CommitTest, UnchangedTargetsInAnotherOrderAreRefreshedNotRecreated) {
  AddCurrent({"E-100", "HEATX", kHeater + "\n" + kHeater2, "Feed Heater\nFeed Heater-2", ""});
  Commit();
  // AddMap does not write this slot, so finding it after the second commit proves that the
  // component was not recreated.
  _tv_ld_13("proj", kHeater.c_str(), "MARK", "kept");
  // The display lines follow the swapped entries: the first line belongs to E-100-2 and carries
  // the model code, the second belongs to E-100 and does not.
  AddCurrent({"E-100", "HEATX", kHeater2 + "\n" + kHeater,
              "DHE TEMA EXCH Heater two\nHeater one", ""});
  ASSERT_EQ(1, Access::AddMap(session()));
  EXPECT_EQ("kept", SlotText("proj", kHeater, "MARK"));
  // Stored behind the model field, as creation stores it.
  EXPECT_EQ("DHE TEMA EXCH Heater one", SlotText("proj", kHeater, "Display Name"));
  EXPECT_EQ("Heater one", SlotText("proj", kHeater, "CpItemDescription"));
  // A display line that starts with the component's model code loses it.
  EXPECT_EQ("DHE TEMA EXCH Heater two", SlotText("proj", kHeater2, "Display Name"));
  EXPECT_EQ("Heater two", SlotText("proj", kHeater2, "CpItemDescription"));
  EXPECT_EQ("Heater two", SlotText("proj", kHeater2, "CpUserTag"));
  EXPECT_EQ("E-100", SlotText("proj", kHeater2, "Type"));
  EXPECT_EQ("Equipment mapped from 'Feed Heater'.", SlotText("proj", kHeater, "CpRemarks1"));
  // The recorded order is still that of the first commit, since a refresh does not rewrite a names
  // record that exists.
  EXPECT_EQ((std::vector<std::string>{kHeater, kHeater2}), MappedNames("E-100"));
}

TEST_F(CommitTest, ChangedTargetsReplaceOnlyThatBlocksComponents) {
  AddCurrent({"E-100", "HEATX", kHeater, "", ""});
  AddCurrent({"P-100", "PUMP", kPump, "", ""});
  Commit();
  _tv_ld_13("proj", kPump.c_str(), "MARK", "kept");
  // Same name as the heater but another model code, which makes it a different entry and the
  // targets changed.
  const std::string vessel = Entry("DVT CYLINDER", "E-100");
  AddCurrent({"E-100", "HEATX", vessel, "", ""});
  AddCurrent({"P-100", "PUMP", kPump, "", ""});
  ASSERT_EQ(1, Access::AddMap(session()));
  EXPECT_FALSE(Exists(kHeater));
  EXPECT_TRUE(Exists(vessel));
  EXPECT_EQ(std::vector<std::string>{vessel}, MappedNames("E-100"));
  // The pump's targets are the same in both tables, so replacing the heater must leave its slot in
  // place.
  EXPECT_EQ("kept", SlotText("proj", kPump, "MARK"));
}

TEST_F(CommitTest, EmptyTargetsCountAsChanged) {
  struct Case {
    const char* label;
    std::string before;  // committed first ("" commits nothing)
  };
  // The first case compares two empty lists, which count as changed by rule; the second differs in
  // size, one entry against none.
  for (const Case& c : std::vector<Case>{{"none before, none now", ""},
                                         {"targets before, none now", kPump}}) {
    SCOPED_TRACE(c.label);
    AddCurrent({"P-100", "PUMP", c.before, "", ""});
    // With equipment in the project, the second commit takes the branch that deletes old
    // components and not the one for an empty project.
    AddCurrent({"E-100", "HEATX", kHeater, "", ""});  // keeps the project non-empty
    Commit();
    AddCurrent({"P-100", "PUMP", "", "", ""});
    ASSERT_EQ(1, Access::AddMap(session()));
    EXPECT_FALSE(Exists(kPump));
    EXPECT_EQ(0, IsMapped2("P-100"));
    CurrentBecomesLast();
  }
}

TEST_F(CommitTest, DoNotMap) {
  AddCurrent({"P-100", "PUMP", kPump, "", ""});
  AddCurrent({"E-100", "HEATX", kHeater, "", ""});
  Commit();
  // Changed to "_DO_NOT_MAP": components go, the block is flagged, its last
  // mapping is empty.
  AddCurrent({"P-100", "PUMP", "_DO_NOT_MAP", "", ""});
  // One entry against another is a change, so the pump is deleted first, and then creation stops
  // at the flag.
  ASSERT_EQ(1, Access::AddMap(session()));
  EXPECT_FALSE(Exists(kPump));
  EXPECT_EQ("1", SlotText("proc", "P-100", "__DATASHARE_MAPFLAG__"));
  EXPECT_EQ("", SlotText("map", "Last Mapping Mapped Names (Source-TALVEK)", "P-100"));
  CurrentBecomesLast();
  // Unchanged "_DO_NOT_MAP": skipped entirely, nothing recorded.
  _tv_ld_24("map", "Last Mapping Mapped Ids", "P-100");
  AddCurrent({"P-100", "PUMP", "_DO_NOT_MAP", "", ""});
  ASSERT_EQ(1, Access::AddMap(session()));
  // The slot deleted above would be back if the block had reached SaveMapping.
  EXPECT_EQ("", SlotText("map", "Last Mapping Mapped Ids", "P-100"));
  EXPECT_EQ(0, IsMapped2("P-100"));
}

TEST_F(CommitTest, ConfigurationBlockIsPremappedAndCreatesOnlyWhatIsMissing) {
  RecordTexts column = Proposed("T-100");
  ASSERT_FALSE(column.targets.empty());
  const std::vector<std::string> entries = blockmap::SplitList(column.targets);
  std::vector<std::string> lines;
  // Numbered lines show which entry a line came from, so a shift between the two lists would be
  // noticed.
  for (std::size_t i = 0; i < entries.size(); ++i) lines.push_back("line " + std::to_string(i));
  column.displays = blockmap::JoinList(lines);
  AddCurrent(column);
  ASSERT_EQ(1, Access::AddMap(session()));
  const std::vector<std::string> mapped = MappedNames("T-100");
  ASSERT_FALSE(mapped.empty());
  for (const std::string& name : mapped) EXPECT_TRUE(Exists(name)) << name;
  // Each created component carries the display line of its own entry.
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // Trimming to the premapped set may leave out some proposed entries, so the display line is
    // checked just for those that were created.
    if (Exists(entries[i])) {
      EXPECT_EQ("line " + std::to_string(i), SlotText("proj", entries[i], "CpItemDescription"))
          << entries[i];
    }
  }
  // Committed again as changed (one entry dropped), the premapped set that
  // exists is not created twice.
  CurrentBecomesLast();
  const std::size_t before = Access::Components(session()).Items().size();
  AddCurrent(column);
  // Shortening the last table instead of the current one makes the full target list look new,
  // while its components already exist.
  Access::LastMapping(session()).at("T-100")->SetTargets(entries.front().c_str());
  ASSERT_EQ(1, Access::AddMap(session()));
  std::vector<std::string> again = MappedNames("T-100");
  // Sorting brings equal names together, which adjacent_find needs to detect a component recorded
  // twice.
  std::sort(again.begin(), again.end());
  EXPECT_EQ(std::adjacent_find(again.begin(), again.end()), again.end());
  // AddMap appends to the session's list and does not clear it, so the count cannot fall between
  // commits.
  EXPECT_GE(Access::Components(session()).Items().size(), before);
}

TEST_F(CommitTest, InvalidProjectCommitsNothing) {
  session().SetProjectName("NO-SUCH-PROJECT");
  AddCurrent({"E-100", "HEATX", kHeater, "", ""});
  // The project is checked before the loop, so not even the block's mapping record is written.
  EXPECT_EQ(0, Access::AddMap(session()));
  EXPECT_EQ(0, IsMapped2("E-100"));
}

TEST_F(CommitTest, DeleteMappingOfAllBlocksWhenTheListIsEmpty) {
  AddCurrent({"E-100", "HEATX", kHeater, "", ""});
  AddCurrent({"P-100", "PUMP", kPump, "", ""});
  Commit();
  CStrList none;
  EXPECT_EQ(1, session().DeleteMapping(none));
  EXPECT_FALSE(Exists(kHeater));
  EXPECT_FALSE(Exists(kPump));
  // The caller's empty list now holds the three blocks of the case, including T-100, which was
  // never mapped.
  EXPECT_EQ(3, none.GetLength());
}

}  // namespace
