// The reading layer's cache of read-only files: what was read is kept, and
// a new install or a commit to the file is seen.
#include "records/reading.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "host/records.h"
#include "records/vocabulary.h"
#include "testing/fixtures.h"

namespace {

constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {"STAGECOL": ["TOWER-REB"]}}
]})";
constexpr char kOtherCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {"RADFRAC": ["TOWER-ONLY"]}}
]})";

class ReadingTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    LoadRecords(CatalogueType(), kCatalogue);
  }
};

TEST_F(ReadingTest, ANewInstallOfTheCatalogueIsSeenAtOnce) {
  ASSERT_TRUE(blockmap::IsConfigModel("STAGECOL"));
  ASSERT_FALSE(blockmap::IsConfigModel("RADFRAC"));
  LoadRecords(CatalogueType(), kOtherCatalogue);
  EXPECT_FALSE(blockmap::IsConfigModel("STAGECOL"));
  EXPECT_TRUE(blockmap::IsConfigModel("RADFRAC"));
}

TEST_F(ReadingTest, ACommitToTheFileIsSeenSoonAfter) {
  ASSERT_FALSE(blockmap::IsConfigModel("NEWCOL"));
  // A commit is told by the file's modification time, which the file
  // system keeps in steps of a few milliseconds: the write comes in a later
  // step than the install that SetUp made.
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  const std::string type = CatalogueType();
  ASSERT_EQ(_tv_ld_13(type.c_str(), blockmap::kConfigurations, "NEWCOL", "NEW-CONFIG"), 1);
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_TRUE(blockmap::IsConfigModel("NEWCOL"));
  EXPECT_EQ(blockmap::CatalogueEntryOf("newcol").configurations, "NEW-CONFIG");
}

TEST_F(ReadingTest, AMissingCatalogueReadsAsEmptyAndIsSeenOnceInstalled) {
  const std::string type = CatalogueType();
  ASSERT_EQ(RecordFileStamp((type + "-none").c_str()), 0u);
  EXPECT_FALSE(blockmap::ReadOnceSlot(type + "-none", blockmap::kConfigurations, "STAGECOL"));
  LoadRecords(type + "-none", kCatalogue);
  EXPECT_EQ(blockmap::ReadOnceSlot(type + "-none", blockmap::kConfigurations, "STAGECOL"),
            "TOWER-REB");
}

}  // namespace
