// The preview record file's functions: writing a block, reading it back,
// and keeping "projmap" present with its "Mapped Areas".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/records.h"
#include "host/services.h"
#include "session/preview.h"
#include "testing/fixtures.h"
#include "testing/mapping_helpers.h"

namespace {

using blockmap_testing::Entry;
using blockmap_testing::SlotText;

constexpr char kPreview[] = "MAPPREVW";
constexpr char kCase[] = R"({"blocks": [
  {"name": "T-100", "model": "STAGECOL"},
  {"name": "E-100", "model": "HEATX"}
]})";
constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {"STAGECOL": ["TOWER-REB"]}}
]})";

class PreviewFileTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    ImportCase(kCase);
    LoadRecords(CatalogueType(), kCatalogue);
  }
};

struct RoundTrip {
  const char* label;
  const char* block;
  const char* configuration;  // written (null: none)
  std::string targets;        // written (empty: none)
  const char* displays;
  std::string models_text;    // what the file holds
  int found;                  // what the read-back returns
  std::string config_back;
  std::string targets_back;
};

TEST_F(PreviewFileTest, WritesAndReadsBackOneBlock) {
  const std::string t1 = Entry("DTW TRAYED", "T-100-tower"), t2 = Entry("DRB U TUBE", "T-100-reb");
  const std::string e1 = Entry("DHE TEMA EXCH", "E-100");
  const std::vector<RoundTrip> cases = {
      {"configuration model: configuration first", "T-100", "TOWER-REB", t1 + "\n" + t2,
       "Tower\nReboiler", "TOWER-REB\n" + t1 + "\n" + t2, 1, "TOWER-REB", t1 + "\n" + t2},
      {"plain model: targets only", "E-100", "", e1, "Heater", e1, 1, "", e1},
      {"do not map stays whole for a configuration model", "T-100", nullptr, "_DO_NOT_MAP", "",
       "_DO_NOT_MAP", 1, "", "_DO_NOT_MAP"},
      {"leading empty item: empty configuration, every target kept", "T-100", nullptr,
       "\n" + t1 + "\n" + t2, "", "\n" + t1 + "\n" + t2, 1, "", t1 + "\n" + t2},
      {"nothing at all", "E-100", nullptr, "", "", "", 1, "", ""},
  };
  for (const RoundTrip& c : cases) {
    SCOPED_TRACE(c.label);
    _tv_ld_25(kPreview, blockmap::kPreviewModels);
    EXPECT_EQ(1, PreviewFileInsertItem_Api(kPreview, c.block, c.configuration,
                                           c.targets.empty() ? nullptr : c.targets.c_str(),
                                           c.displays));
    EXPECT_EQ(c.models_text, SlotText(kPreview, blockmap::kPreviewModels, c.block));
    EXPECT_NE(0, _tv_ld_27(kPreview, blockmap::kPreviewBlocks));
    char configuration[256] = "unchanged", targets[6144] = "", displays[6144] = "";
    configuration[0] = '\0';
    EXPECT_EQ(c.found, PreviewLoadTarget_Api(c.block, configuration, targets, displays, kPreview));
    EXPECT_EQ(c.config_back, configuration);
    EXPECT_EQ(c.targets_back, targets);
    EXPECT_EQ(std::string(c.displays), displays);
  }
}

TEST_F(PreviewFileTest, MissingSlotReadsAsNotFound) {
  char configuration[256] = "", targets[6144] = "", displays[6144] = "";
  EXPECT_EQ(0, PreviewLoadTarget_Api("E-100", configuration, targets, displays, kPreview));
  EXPECT_STREQ("", targets);
}

TEST_F(PreviewFileTest, ModelsTextIsCutAfterAWholeItem) {
  std::string targets;
  for (int i = 0; i < 200; ++i) {
    blockmap::AppendItem(targets, Entry("DHE TEMA EXCH", "E-100-" + std::to_string(i)));
  }
  PreviewFileInsertItem_Api(kPreview, "E-100", "", targets.c_str(), "");
  const std::string written = SlotText(kPreview, blockmap::kPreviewModels, "E-100");
  EXPECT_LT(written.size(), blockmap::kPreviewWriteCap);
  EXPECT_EQ(0u, targets.rfind(written, 0));
  EXPECT_EQ('\n', targets[written.size()]);
}

class ProjmapTest : public PreviewFileTest {};

TEST_F(ProjmapTest, MissingFileIsCreatedWithItsThreeObjects) {
  ASSERT_EQ(0, ffile_exists("projmap.rmq"));
  tlm_map_update_projmap_Api("projmap");
  EXPECT_NE(0, ffile_exists("projmap.rmq"));
  for (const char* object :
       {"Mapped Names (Source-TALVEK)", "Mapped Configurations", "Mapped Areas"}) {
    EXPECT_NE(0, _tv_ld_27("projmap", object)) << object;
  }
}

TEST_F(ProjmapTest, CreateLeavesAnExistingFileAlone) {
  _tv_ld_13("projmap", "Other", "slot", "kept");
  tlm_map_create_projmap_Api("projmap");
  EXPECT_EQ(0, _tv_ld_27("projmap", "Mapped Areas"));
  EXPECT_EQ("kept", SlotText("projmap", "Other", "slot"));
}

TEST_F(ProjmapTest, MappedAreasAreSavedAgainOnlyFromTwoSlotsOn) {
  for (int slots : {0, 1, 2, 3}) {
    SCOPED_TRACE(slots);
    _tv_ld_25("projmap", "Mapped Areas");
    _tv_ld_20("projmap", "Mapped Areas", "");
    for (int i = 0; i < slots; ++i) {
      _tv_ld_13("projmap", "Mapped Areas", ("B" + std::to_string(i)).c_str(), "AREA");
    }
    EXPECT_NE(0, tlm_map_update_projmap_Api("projmap"));
    char names[512] = "";
    _tv_ld_6("projmap", "Mapped Areas", names, sizeof names);
    EXPECT_EQ(static_cast<int>(slots), list_length(names));
    EXPECT_TRUE(messages_.empty());
  }
}

}  // namespace
