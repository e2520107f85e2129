// Calls the shared library's exported functions as a host does, through
// the public headers only.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "blockmap/records.h"
#include "blockmap/session.h"
#include "testing/fixtures.h"

namespace {

// Adds nothing to the scenario fixture; each test imports the blocks it needs, and the model list
// test needs none.
class HostCallsTest : public blockmap_testing::ScenarioTest {};

TEST_F(HostCallsTest, RecordsAndReadsBackAMapping) {
  ImportCase(R"({"blocks": [{"name": "E-100", "model": "HEATX", "unitop_id": "U-1"}]})");
  EXPECT_EQ(IsMapped2("E-100"), 0);

  EXPECT_EQ(Update_Projmap("E-100", "DHE TEMA EXCH E-100"), 1);
  // A second call for the same block appends to its mapping instead of replacing it, and the names
  // come back joined by a newline.
  EXPECT_EQ(Update_Projmap("E-100", "DHE TEMA EXCH E-100-2"), 1);
  char names[4096] = "";
  ASSERT_EQ(GetMappedNames2("E-100", names), 1);
  EXPECT_STREQ(names, "DHE TEMA EXCH E-100\nDHE TEMA EXCH E-100-2");
  EXPECT_EQ(IsMapped2("E-100"), 1);

  char model[512] = "";
  EXPECT_EQ(GetSimModelName("E-100", model), 1);
  EXPECT_STREQ(model, "HEATX");

  EXPECT_EQ(Update_Projmap_after_DeleteAll("E-100"), 1);
  EXPECT_EQ(IsMapped2("E-100"), 0);
}

TEST_F(HostCallsTest, NamesAModelList) {
  char models[2048] = "EVS RECTANGLE\nDTW TRAYED    tower";
  char targets[4096] = "";
  EXPECT_EQ(MapTargetFullNames2("C1", models, targets), 1);
  // The model takes a padded field of 14 characters and the block key follows it. Text after that
  // field, such as "tower", becomes a suffix: "C1-tower".
  EXPECT_STREQ(targets, "EVS RECTANGLE C1\nDTW TRAYED    C1-tower");
  // The call empties its input list, so a caller that still needs the models must copy them first.
  EXPECT_STREQ(models, "");

  char entry[512] = "";
  // Compares pointers: the function returns the caller's own buffer.
  EXPECT_EQ(cco_create_new_tv_name2("B2", "DTURTURBOEXP", entry), entry);
  EXPECT_STREQ(entry, "DTURTURBOEXP  B2");
}

// A host constructs a session, presets it, copies it and starts over.
TEST_F(HostCallsTest, ConstructsAndCopiesASession) {
  auto session =
      std::make_unique<CtvMap>(nullptr, 3, blockmap_testing::kProject, blockmap_testing::kScenario);
  EXPECT_STREQ(session->ProjectName(), blockmap_testing::kProject);
  EXPECT_EQ(session->UserInstance(), 3u);
  CStrList blocks;
  blocks.Append("E-100");
  session->SetUnitOps(blocks);
  session->SetSilentRun(1);
  session->SetSizeFlag(1);
  session->SetEvaluateFlag(1);
  session->SetPartialCosting(1);

  CtvMap copy(*session);
  // Destroying the original first shows that the copy does not depend on its storage.
  session.reset();
  EXPECT_STREQ(copy.ScenarioName(), blockmap_testing::kScenario);
  EXPECT_EQ(copy.IsSilentRun(), 1);
  EXPECT_EQ(copy.PartialCosting(), 1);

  // Init drops the names and the silent flag but keeps the size flag, so the names must be set
  // again before further use.
  copy.Init();
  EXPECT_EQ(copy.ProjectName(), nullptr);
  EXPECT_EQ(copy.IsSilentRun(), 0);
  EXPECT_EQ(copy.GetSizeFlag(), 1);
  EXPECT_EQ(CtvMap::IsMarkedDelete(), 0);
  EXPECT_EQ(CtvMap::m_bMarkDelete, 0);
  copy.SetProjectName(blockmap_testing::kProject);
  copy.SetScenarioName(blockmap_testing::kScenario);
  EXPECT_STREQ(copy.ProjectName(), blockmap_testing::kProject);

  ImportCase(R"({"blocks": [{"name": "E-100", "model": "HEATX", "display_name": "Feed Heater"}]})");
  char displays[6144] = "";
  GetTargetDisplay("E-100", "DHE TEMA EXCH E-100-2", displays);
  // The "-2" after the block key carries over to the display name.
  EXPECT_STREQ(displays, "Feed Heater-2");

  CtvMapStruct record;
  record.SetTargets("DHE TEMA EXCH E-100");
  CtvMapStruct other;
  other = record;
  EXPECT_STREQ(other.Target(), "DHE TEMA EXCH E-100");
}

}  // namespace
