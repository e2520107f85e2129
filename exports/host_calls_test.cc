// Calls the shared library's exported functions as a host does, through
// the public headers only.
#include <gtest/gtest.h>

#include <string>

#include "records/records.h"
#include "testing/fixtures.h"

namespace {

class HostCallsTest : public blockmap_testing::ScenarioTest {};

TEST_F(HostCallsTest, RecordsAndReadsBackAMapping) {
  ImportCase(R"({"blocks": [{"name": "E-100", "model": "HEATX", "unitop_id": "U-1"}]})");
  EXPECT_EQ(IsMapped2("E-100"), 0);

  EXPECT_EQ(Update_Projmap("E-100", "DHE TEMA EXCH E-100"), 1);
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
  EXPECT_STREQ(targets, "EVS RECTANGLE C1\nDTW TRAYED    C1-tower");
  EXPECT_STREQ(models, "");

  char entry[512] = "";
  EXPECT_EQ(cco_create_new_tv_name2("B2", "DTURTURBOEXP", entry), entry);
  EXPECT_STREQ(entry, "DTURTURBOEXP  B2");
}

}  // namespace
