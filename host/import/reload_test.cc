// Reloading a scenario's case: block matching, the components' links to
// their blocks, the reload marks and the pending reload, and a bad new case
// refused whole.
#include "host/reload.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/records_json.h"
#include "host/settings.h"
#include "testing/fixtures.h"

namespace {

// V-100 and V-200 carry no unitop_id, so only the name pass of the matching can pair them. S6 is
// declared but connected to nothing here, which lets the new case move M-100's inlet to it with
// the stream list unchanged.
constexpr char kPreviousCase[] = R"json({
  "blocks": [
    {"name": "K-100", "model": "GASPRES", "unitop_id": "U-1", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S1"], "EXIT STREAM": ["S2", "S3"]}},
    {"name": "E-100", "model": "HEATER", "unitop_id": "U-2", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S2"], "EXIT STREAM": ["S4"]}},
    {"name": "P-100", "model": "PUMP", "unitop_id": "U-3", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S4"], "EXIT STREAM": ["S5"]}},
    {"name": "V-100", "model": "FLASH2", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S3"]}},
    {"name": "V-200", "model": "FLASH2", "flowsheet": "PLANT"},
    {"name": "M-100", "model": "MIXER", "unitop_id": "U-6", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S5"]}}
  ],
  "streams": [{"name": "S1"}, {"name": "S2"}, {"name": "S3"}, {"name": "S4"}, {"name": "S5"},
              {"name": "S6"}]
})json";

// K-100: exit streams listed in another order and letter case (same
// topology); E-100 renamed E-101; P-100 removed; V-100 (no id) renamed,
// so removed and added; V-200 now has an id; M-100's inlet re-connected;
// X-1 new.
constexpr char kNewCase[] = R"json({
  "blocks": [
    {"name": "K-100", "model": "GASPRES", "unitop_id": "U-1", "flowsheet": "PLANT",
     "ports": {"EXIT STREAM": ["s3", "S2"], "INLET STREAM": "S1"}},
    {"name": "E-101", "model": "HEATER", "unitop_id": "U-2", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S2"], "EXIT STREAM": ["S4"]}},
    {"name": "V-101", "model": "FLASH2", "flowsheet": "PLANT", "ports": {"INLET STREAM": ["S3"]}},
    {"name": "V-200", "model": "FLASH2", "unitop_id": "U-9", "flowsheet": "PLANT"},
    {"name": "M-100", "model": "MIXER", "unitop_id": "U-6", "flowsheet": "PLANT",
     "ports": {"INLET STREAM": ["S6"]}},
    {"name": "X-1", "model": "HEATER", "flowsheet": "PLANT"}
  ],
  "streams": [{"name": "S1"}, {"name": "S2"}, {"name": "S3"}, {"name": "S4"}, {"name": "S5"},
              {"name": "S6"}]
})json";

// Each test starts with kPreviousCase imported, so the first reload in a test compares against
// that case. The helpers read the stored records back rather than trusting the report alone: block
// marks lie in "proc", component links in "proj".
class ReloadTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kPreviousCase);
  }

  // A component mapped from `block`, with its data-share record.
  std::string MapComponent(const std::string& block) {
    // The component's name is built from the block it was mapped from and does not follow a
    // rename: after the reload "DHE TEMA EXCH E-100" is linked to E-101. Tests can therefore
    // reopen a component by the name returned here.
    const std::string name = "DHE TEMA EXCH " + block;
    CtvProjectObject area("PLANT", kTvClassArea, &project(), 0);
    CtvProjectObject component(name.c_str(), kTvClassComponent, &area, 1);
    EXPECT_TRUE(component.SetUnitOp(block.c_str()));
    // The reload finds the components to move by walking the data-share slots, so a component
    // without this record would keep its old link.
    EXPECT_TRUE(component.AddRecordToBrentaDataShare());
    return name;
  }

  // Uses EXPECT because gtest's ASSERT macros cannot be used in a function that returns a value.
  // After a failed reload the returned report is empty, since the report is filled only on
  // success.
  host::ReloadReport Reload(const std::string& json) {
    host::ReloadReport report;
    std::string error;
    EXPECT_TRUE(host::ReloadCaseText(json, "new.json", &report, &error)) << error;
    return report;
  }

  // Returns the slot names in the order the handle lists them; callers compare that order too.
  std::vector<std::string> Slots(const char* object) {
    CtvGenericObject handle(0, "proc", object, 0);
    CStrList names;
    handle.GetSlots(names);
    return names.Items();
  }

  std::string Text(const char* type, const std::string& object, const std::string& slot) {
    char out[512] = "";
    _tv_ld_10(type, object.c_str(), slot.c_str(), out, "");
    return out;
  }
};

TEST_F(ReloadTest, BlocksAreMatchedByUnitOpIdElseByName) {
  // K-100, E-100 and M-100 pair by id in the first pass, E-100 reaching E-101 through U-2. V-200
  // has no previous id and pairs by name in the second pass. P-100 finds neither U-3 nor its name,
  // and V-100 finds no V-100, so both count as removed.
  const host::ReloadReport report = Reload(kNewCase);
  using Names = std::vector<std::string>;
  // Added blocks are listed in the order of the new case, removed ones in the order of the
  // previous case.
  EXPECT_EQ(report.added, (Names{"V-101", "X-1"}));
  EXPECT_EQ(report.removed, (Names{"P-100", "V-100"}));
  EXPECT_EQ(report.renamed, (std::vector<std::pair<std::string, std::string>>{{"E-100", "E-101"}}));
  EXPECT_EQ(report.topology_changed, (Names{"M-100"}));

  // The marks: matched blocks under their new names, valued by the old ones;
  // unmatched blocks as added or removed.
  EXPECT_EQ(Slots("_parent_object_"), (Names{"K-100", "E-101", "V-200", "M-100"}));
  EXPECT_EQ(Text("proc", "_parent_object_", "E-101"), "E-100");
  // Added blocks come before removed ones because Prepare goes through the new case's unmatched
  // blocks first.
  EXPECT_EQ(Slots("_other_object_"), (Names{"V-101", "X-1", "P-100", "V-100"}));
  EXPECT_EQ(Text("proc", "_other_object_", "P-100"), "removed");
  EXPECT_EQ(Text("proc", "_other_object_", "X-1"), "added");
}

// One row per component: the block it was mapped from and what its link must say once kNewCase is
// loaded.
struct LinkCase {
  const char* block;  // block of the previous case the component was mapped from
  bool data_share;    // HasDataShareRecord after the reload
  bool topology_changed;
  const char* parent_name;  // GetParentUnitOpName after the reload
  // For a block without a unit-op id the expected value is the block's name, as in the V-100 row.
  const char* parent_id;    // GetParentUnitOpId
};

TEST_F(ReloadTest, ComponentsFollowTheirBlocks) {
  const std::vector<LinkCase> cases = {
      {"K-100", true, false, "K-100", "U-1"},     // streams reordered, letter case changed
      {"E-100", true, false, "E-101", "U-2"},     // renamed, id kept
      {"P-100", false, false, "P-100", "U-3"},    // removed
      {"V-100", false, false, "V-100", "V-100"},  // renamed without an id: gone
      {"V-200", true, false, "V-200", "U-9"},     // matched by name, new id
      {"M-100", true, true, "M-100", "U-6"},      // inlet re-connected
  };
  std::vector<std::string> components;
  for (const LinkCase& c : cases) components.push_back(MapComponent(c.block));
  // Baseline before the reload: every component has its record and an unchanged topology, so the
  // differences checked below come from the reload.
  for (const std::string& name : components) {
    CtvProjectObject component(name.c_str(), kTvClassComponent, &project(), 0);
    EXPECT_TRUE(component.HasDataShareRecord()) << name;
    EXPECT_FALSE(component.HasTopologyChanged()) << name;
  }
  Reload(kNewCase);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LinkCase& c = cases[i];
    CtvProjectObject component(components[i].c_str(), kTvClassComponent, &project(), 0);
    ASSERT_TRUE(component.IsValid()) << c.block;
    // A removed block's link keeps its recorded name and id, yet the component must no longer
    // count as having a data-share record: P-100 still reads "P-100" and "U-3" here.
    EXPECT_EQ(component.HasDataShareRecord() != 0, c.data_share) << c.block;
    EXPECT_EQ(component.HasTopologyChanged() != 0, c.topology_changed) << c.block;
    CtvString name, id;
    component.GetParentUnitOpName(name);
    component.GetParentUnitOpId(id);
    EXPECT_STREQ(name, c.parent_name) << c.block;
    EXPECT_STREQ(id, c.parent_id) << c.block;
  }
  // Reloading the same version again changes nothing more.
  const host::ReloadReport again = Reload(kNewCase);
  // Now kNewCase is also the previous case, so even V-101 and X-1, which have no id, match
  // themselves by name.
  EXPECT_TRUE(again.added.empty() && again.removed.empty() && again.renamed.empty() &&
              again.topology_changed.empty());
  // Relies on M-100 being the last row of the table. The report compares two case versions and
  // finds no difference, while the component still compares with S5, the inlet it was mapped with.
  CtvProjectObject m100(components.back().c_str(), kTvClassComponent, &project(), 0);
  EXPECT_TRUE(m100.HasTopologyChanged());  // still against the topology of mapping time
}

TEST_F(ReloadTest, TheReloadIsPendingUntilTheNextMappingRunEnds) {
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 0);
  Reload(kNewCase);
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 1);
  EXPECT_EQ(Text("proc", "__RELOAD__", "Case File"), "new.json");
  host::CloseAllRecordFiles();
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 1);  // kept on disk, not in the process
  EXPECT_TRUE(host::EndMappingRun());
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 0);
  EXPECT_FALSE(_tv_ld_27("proc", "_parent_object_"));
  EXPECT_FALSE(_tv_ld_27("proc", "_other_object_"));
  // With no pending reload and neither mark object left, this call returns true before it opens
  // "proc" for update.
  EXPECT_TRUE(host::EndMappingRun());  // nothing pending
}

TEST_F(ReloadTest, ABadNewCaseIsRefusedWholeAndTheScenarioStaysAsItWas) {
  const std::string component = MapComponent("E-100");
  std::string proc_before, proj_before, error;
  // Record files are closed before both pairs of dumps, so the before and after texts are taken in
  // the same state.
  host::CloseAllRecordFiles();
  ASSERT_TRUE(host::DumpRecordsJson("proc", &proc_before, &error)) << error;
  ASSERT_TRUE(host::DumpRecordsJson("proj", &proj_before, &error)) << error;

  struct Bad {
    const char* json;
    const char* message;
  };
  // The three inputs fail at different stages: JSON cut off mid-object, a port naming an
  // undeclared stream, and a block whose name would collide with a mark object in "proc".
  const std::vector<Bad> cases = {
      {R"({"blocks": [{"name": "E-101", "model": "HEATER", "unitop_id": "U-2",)",
       "new.json: line 1, column"},
      {R"({"blocks": [{"name": "E-101", "model": "HEATER", "unitop_id": "U-2",
                       "ports": {"INLET STREAM": ["S9"]}}]})",
       "new.json: blocks[0].ports.INLET STREAM[0]: unknown stream \"S9\""},
      {R"({"blocks": [{"name": "_parent_object_", "model": "HEATER"}]})",
       "new.json: blocks[0].name: \"_parent_object_\" is a name the host keeps for itself"},
  };
  for (const Bad& bad : cases) {
    host::ReloadReport report;
    // A marker entry: changes are gathered in a local report and moved to the caller's only after
    // a successful import, so it must survive each failure.
    report.added.push_back("untouched");
    EXPECT_FALSE(host::ReloadCaseText(bad.json, "new.json", &report, &error));
    // rfind with position 0 tests for a prefix, so the first case does not pin the exact column.
    EXPECT_EQ(error.rfind(bad.message, 0), 0u) << error;
    EXPECT_EQ(report.added, std::vector<std::string>{"untouched"});
  }
  // A null report is allowed; the message is searched for anywhere because the workspace path
  // precedes the file name.
  EXPECT_FALSE(host::ReloadCase(workspace_ + "/missing.json", nullptr, &error));
  EXPECT_NE(error.find("missing.json: cannot open the case file"), std::string::npos) << error;

  std::string proc_after, proj_after;
  host::CloseAllRecordFiles();
  ASSERT_TRUE(host::DumpRecordsJson("proc", &proc_after, &error)) << error;
  ASSERT_TRUE(host::DumpRecordsJson("proj", &proj_after, &error)) << error;
  EXPECT_EQ(proc_after, proc_before);
  EXPECT_EQ(proj_after, proj_before);
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 0);
}

TEST_F(ReloadTest, ReloadingFromAFileNamesItAsTheCaseFile) {
  const std::string path = workspace_ + "/v2.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before ReloadCase reads it.
  std::ofstream(path) << kNewCase;
  host::ReloadReport report;
  std::string error;
  ASSERT_TRUE(host::ReloadCase(path, &report, &error)) << error;
  EXPECT_EQ(report.renamed.size(), 1u);
  EXPECT_EQ(Text("proc", "__RELOAD__", "Case File"), path);
}

TEST_F(ReloadTest, SizingCostingIsAPerUserSetting) {
  EXPECT_EQ(GetSizingCosting(), 0);
  // In the raw string the two backslashes reach the JSON parser, which reads them as one, so the
  // key holds a single backslash. The new value must show on the next read, although the setting
  // was already read once as 0.
  std::ofstream(workspace_ + "/settings.json") << R"({"Settings\\Process": {"SizingCosting": 1}})";
  EXPECT_EQ(GetSizingCosting(), 1);
  host::SetSizingCosting(0);
  EXPECT_EQ(GetSizingCosting(), 0);
}

}  // namespace
