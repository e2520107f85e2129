// Configuration catalogue queries over a small two-configuration catalogue.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "blockmap/configs.h"
#include "host/record_store.h"
#include "host/services.h"
#include "host/settings.h"
#include "records/reading.h"
#include "testing/fixtures.h"

namespace {

// The three models cover the value shapes a slot can have: a list, a single text and an empty
// text. Order matters in the list, because its first item, TOWER-REB, is the default the tests
// expect for STAGECOL.
constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {
    "STAGECOL": ["TOWER-REB", "TOWER-REB-COND"],
    "RADFRAC": "TOWER-ONLY",
    "FLASH2": ""}},
  {"name": "Configurations Default Mapping", "attribute": "", "slots": {
    "STAGECOL": "STAGECOL DEFAULTS"}}
]})";

class CatalogueTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    // The base SetUp has to run first, since the catalogue's type is a path below the cache
    // directory the scenario uses.
    LoadRecords(CatalogueType(), kCatalogue);
  }
};

TEST_F(CatalogueTest, CatalogueTypeIsInTheSystemCacheDirectory) {
  // The unqualified name is the test support's own, so this checks that the module reads the same
  // catalogue the tests load.
  EXPECT_EQ(blockmap::CatalogueType(), CatalogueType());
  EXPECT_EQ(blockmap::CatalogueType(), cache_dir_ + "\\MAP_CFG");
}

TEST_F(CatalogueTest, ConfigurationModelsAreThoseWithConfigurations) {
  struct Case {
    const char* model;
    int expected;
  };
  const Case cases[] = {
      {"STAGECOL", 1},  // two configurations
      {"RADFRAC", 1},   // one configuration
      {"stagecol", 1},  // slot names match without regard to case
      {"FLASH2", 0},    // empty value
      {"HEATX", 0},     // no slot
      {"", 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(IsConfigModel2(c.model), c.expected) << c.model;
  }
  // A null model reads as an empty name, which has no slot.
  EXPECT_EQ(IsConfigModel2(nullptr), 0);
}

TEST_F(CatalogueTest, OffersTheDefaultWhenTheBlocksConfigurationIsNotOffered) {
  struct Case {
    const char* model;
    const char* configuration;
    int expected;
    const char* out;  // out after the call; "kept" is the caller's text
  };
  // A 1 needs both an offered configuration and a given one outside the list. FLASH2 with ""
  // therefore gives 0: its value is empty, so there is no default to hand out.
  const Case cases[] = {
      {"STAGECOL", "", 1, "TOWER-REB"},          {"STAGECOL", "UNKNOWN", 1, "TOWER-REB"},
      {"STAGECOL", "TOWER-REB", 0, "kept"},      {"STAGECOL", "TOWER-REB-COND", 0, "kept"},
      {"STAGECOL", "tower-reb", 1, "TOWER-REB"},  // membership counts letter case
      {"RADFRAC", "", 1, "TOWER-ONLY"},          {"FLASH2", "", 0, "kept"},
      {"HEATX", "TOWER-REB", 0, "kept"},
  };
  for (const Case& c : cases) {
    // The buffer is refilled for each case, so a surviving "kept" proves that a 0 result wrote
    // nothing.
    char out[256] = "kept";
    EXPECT_EQ(tlm_map_need_default_config2("B1", c.model, c.configuration, out), c.expected)
        << c.model << " / " << c.configuration;
    EXPECT_STREQ(out, c.out) << c.model << " / " << c.configuration;
  }
  char out[256] = "kept";
  // A null configuration counts as an empty one, which is never in the list, so the default comes
  // back.
  EXPECT_EQ(tlm_map_need_default_config2("B1", "STAGECOL", nullptr, out), 1);
  EXPECT_STREQ(out, "TOWER-REB");
}

TEST_F(CatalogueTest, CatalogueOpensAreReleased) {
  const std::string type = CatalogueType();
  IsConfigModel2("STAGECOL");
  char out[256] = "";
  tlm_map_need_default_config2("B1", "STAGECOL", "", out);
  // A load that a query failed to release would leave this count above zero.
  EXPECT_EQ(host::LoadCount(type), 0);
}

TEST_F(CatalogueTest, PremapConfigurationIsReadFromThePremapRecords) {
  // The slot is spelled "Configure" here while the reader asks for "configure", so the lookup must
  // ignore letter case.
  LoadRecords("vrxproc", R"({"objects": [
    {"name": "PREMAP#T-100-configure", "attribute": "", "slots": {"Configure": "TOWER-REB"}}
  ]})");
  EXPECT_EQ(blockmap::ReadPremapConfiguration("T-100"), "TOWER-REB");
  // Object names match without regard to case too, and a block without a record gives an empty
  // text.
  EXPECT_EQ(blockmap::ReadPremapConfiguration("t-100"), "TOWER-REB");
  EXPECT_EQ(blockmap::ReadPremapConfiguration("T-200"), "");
  EXPECT_EQ(host::LoadCount("vrxproc"), 0);
}

// Without a readable catalogue nothing is a configuration model, and the
// read-only catalogue is never created.
class MissingCatalogueTest : public blockmap_testing::ScenarioTest {};

TEST_F(MissingCatalogueTest, NothingIsAConfigurationModelAndNothingIsCreated) {
  // The directory exists but holds no catalogue, so a read that created one would succeed and be
  // caught by the file check below.
  const std::string empty_dir = workspace_ + "/empty-cache";
  std::filesystem::create_directories(empty_dir);
  host::SetInstallDir("SystemCacheDir", empty_dir);
  char out[256] = "kept";
  EXPECT_EQ(IsConfigModel2("STAGECOL"), 0);
  EXPECT_EQ(tlm_map_need_default_config2("B1", "STAGECOL", "", out), 0);
  EXPECT_STREQ(out, "kept");
  EXPECT_EQ(ffile_exists((empty_dir + "/MAP_CFG.rmq").c_str()), 0);
}

TEST_F(MissingCatalogueTest, PathLongerThanItsBufferReadsAsNoCatalogue) {
  LoadRecords(CatalogueType(), kCatalogue);
  // This must hold first, so that the later 0 can only come from the changed directory.
  ASSERT_EQ(IsConfigModel2("STAGECOL"), 1);
  // "<dir>\MAP_CFG" must fit 255 characters.
  host::SetInstallDir("SystemCacheDir", cache_dir_ + "/" + std::string(300, 'd'));
  // The 300 added characters alone exceed 255, and the type comes back empty instead of cut short.
  EXPECT_EQ(blockmap::CatalogueType(), "");
  EXPECT_EQ(IsConfigModel2("STAGECOL"), 0);
  char out[256] = "kept";
  EXPECT_EQ(tlm_map_need_default_config2("B1", "STAGECOL", "", out), 0);
  EXPECT_STREQ(out, "kept");
}

}  // namespace
