/*
 * Runs the exported target selection calls on a small imported case and compares both the returned
 * result and the two output buffers. Fixture setup loads the default table, the catalogue and the
 * blocks; a test may then record a last mapping before it calls an export with a block, a model
 * and a basis. The buffers start with marker text, so a test can tell an output that was cleared
 * from one that was never written. Expected target entries hold a type padded to 14 characters,
 * followed by the block name.
 */
#include <gtest/gtest.h>

#include <string>

#include "blockmap/targets.h"
#include "host/records.h"
#include "targets/rule_fixture.h"

namespace blockmap_testing {
namespace {

// The target entries and the configuration of a last mapping are stored under separate names, each
// keyed by block. LastMappingProposal joins the two and splits them again.
constexpr char kLastNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
constexpr char kLastConfigurations[] = "Last Mapping Mapped Configurations";

class SelectionTest : public RuleTest {
 protected:
  void SetUp() override {
    RuleTest::SetUp();
    // K1 and K2 share their streams in opposite directions. K1 goes from 20 bar (2000 kPa) down to
    // 300 kPa with negative driver power, K2 the other way with positive power, so only K1 is
    // expected to be selected as a turbine.
    ImportCase(CaseJson(
        {
            BlockJson("B1", "CRUSHER", R"({"CRUSHER TYPE": "cone"})"),
            BlockJson("K1", "GASPRES", R"j({"DRIVER POWER (SIM)": -500})j",
                      R"({"INLET STREAM": ["I1"], "EXIT STREAM": ["E1"]})"),
            BlockJson("K2", "GASPRES", R"j({"DRIVER POWER (SIM)": 500})j",
                      R"({"INLET STREAM": ["E1"], "EXIT STREAM": ["I1"]})"),
            BlockJson("U1", "COLUMN UNITS",
                      R"({"DESIGN DIAMETER": "U1 DIAM", "Stage pressure": "U1 PRES"})"),
            BlockJson("T1", "SHORTCOL"),
            BlockJson("R1", "RADFRAC"),
            BlockJson("M1", "MIXER"),
        },
        {StreamJson("I1", R"({"PRESSURE": )" + Quantity(20, "BAR") + "}"),
         StreamJson("E1", R"({"PRESSURE": )" + Quantity(300, "KPA") + "}")},
        R"({"U1 DIAM": {"1": "5.00", "2": "5.02"}, "U1 PRES": {"1": "1.2", "S1": "1.3"}})"));
  }

  // Records a last mapping for the block, with its configuration when not null.
  void RecordLastMapping(const char* block, const char* names, const char* configuration) {
    // A failed ASSERT returns from this helper only; the calling test carries on.
    ASSERT_NE(_tv_ld_13("map", kLastNames, block, names), 0);
    if (configuration != nullptr) {
      ASSERT_NE(_tv_ld_13("map", kLastConfigurations, block, configuration), 0);
    } else {
      _tv_ld_20("map", kLastConfigurations, "");
    }
  }

  // The sizes match the 256 and 2048 character limits of the exports. The marker is fresh for each
  // test, but a second call within a test sees what the first one wrote unless Fill runs again.
  Buffer<256> configuration_;
  Buffer<2048> targets_;
};

TEST_F(SelectionTest, BasesThatProposeNothingLeaveTheBuffersAlone) {
  // NONE, 6 and -1 have no case label of their own and reach the default branch, which returns
  // result 1 with both fields unset.
  const int bases[] = {VRX_MAP_BASIS_LAST_SESSION, VRX_MAP_BASIS_SELECTION, VRX_MAP_BASIS_NONE, 6,
                       -1};
  for (int basis : bases) {
    SCOPED_TRACE(basis);
    EXPECT_EQ(MapGetTarget2(&project(), "B1", "CRUSHER", configuration_.text, targets_.text, basis),
              1);
    EXPECT_TRUE(configuration_.Untouched());
    EXPECT_TRUE(targets_.Untouched());
  }
  EXPECT_EQ(MapGetTargetSelection3(&project(), "B1", "CRUSHER", configuration_.text, targets_.text),
            1);
  EXPECT_EQ(MapGetTargetSelection2("B1", "CRUSHER", configuration_.text, targets_.text), 1);
  EXPECT_TRUE(configuration_.Untouched());
  EXPECT_TRUE(targets_.Untouched());
}

TEST_F(SelectionTest, MissingModelGetsNothingOnEveryBasis) {
  for (int basis = 0; basis <= 6; ++basis) {
    // The cast gives both list elements the type const char*; a bare nullptr beside a string
    // literal would not let the list type be deduced.
    for (const char* model : {"", static_cast<const char*>(nullptr)}) {
      SCOPED_TRACE(basis);
      EXPECT_EQ(MapGetTarget2(&project(), "B1", model, configuration_.text, targets_.text, basis),
                0);
    }
  }
  EXPECT_EQ(MapGetTargetDefault2("B1", "", configuration_.text, targets_.text), 0);
  EXPECT_EQ(MapGetTargetSimData2("B1", "", configuration_.text, targets_.text), 0);
  EXPECT_EQ(MapGetTargetLastMapping2("B1", nullptr, configuration_.text, targets_.text), 0);
  EXPECT_TRUE(configuration_.Untouched());
  EXPECT_TRUE(targets_.Untouched());
}

TEST_F(SelectionTest, DefaultBasisNamesTheRuleResultAndClearsTheConfiguration) {
  EXPECT_EQ(MapGetTarget2(&project(), "B1", "CRUSHER", configuration_.text, targets_.text,
                          VRX_MAP_BASIS_DEFAULT),
            1);
  // The table holds "ECR DEFAULT" for this model, so CONE shows that the block's CRUSHER TYPE
  // decided.
  EXPECT_STREQ(targets_.text, "ECR CONE      B1");
  EXPECT_STREQ(configuration_.text, "");
}

// MIXER has no slot among the mapped models, so there is no default list. Unlike a missing model,
// this still sets both fields to empty strings, which clears the buffers.
TEST_F(SelectionTest, DefaultBasisWithoutDefaultWritesEmptyOutputs) {
  EXPECT_EQ(MapGetTargetDefault2("M1", "MIXER", configuration_.text, targets_.text), 0);
  EXPECT_STREQ(targets_.text, "");
  EXPECT_STREQ(configuration_.text, "");
}

TEST_F(SelectionTest, ConfigurationOnlyListGivesTheConfigurationAndResultZero) {
  // The RADFRAC slot holds the configuration and no model items, so the configuration is written
  // although the result is 0.
  EXPECT_EQ(MapGetTargetDefault2("R1", "RADFRAC", configuration_.text, targets_.text), 0);
  EXPECT_STREQ(configuration_.text, "TOWER-CONFIG");
  EXPECT_STREQ(targets_.text, "");

  // Both calls expect the same text, so without a refill the second could write nothing and still
  // pass.
  configuration_.Fill();
  targets_.Fill();
  EXPECT_EQ(MapGetTargetSimData2("R1", "RADFRAC", configuration_.text, targets_.text), 0);
  EXPECT_STREQ(configuration_.text, "TOWER-CONFIG");
  EXPECT_STREQ(targets_.text, "");
}

TEST_F(SelectionTest, SimDataBasisKeepsTheConfigurationOfOtherModels) {
  // A turbine: the turbine entry, configuration as the caller gave it.
  EXPECT_EQ(MapGetTarget2(&project(), "K1", "GASPRES", configuration_.text, targets_.text,
                          VRX_MAP_BASIS_SIM_DATA),
            1);
  EXPECT_STREQ(targets_.text, "DTURTURBOEXP  K1");
  EXPECT_TRUE(configuration_.Untouched());

  // A compressor: the default list named.
  EXPECT_EQ(MapGetTargetSimData2("K2", "GASPRES", configuration_.text, targets_.text), 1);
  // When the turbine rule does not select, the default proposal supplies the targets and its empty
  // configuration is dropped, which leaves the buffer unwritten.
  EXPECT_STREQ(targets_.text, "DGC CENTRIF   K2");
  EXPECT_TRUE(configuration_.Untouched());

  EXPECT_EQ(MapGetTargetSimData2("B1", "CRUSHER", configuration_.text, targets_.text), 1);
  EXPECT_STREQ(targets_.text, "ECR CONE      B1");
  EXPECT_TRUE(configuration_.Untouched());
}

TEST_F(SelectionTest, SimDataBasisAdjustsAndNamesAColumnConfiguration) {
  EXPECT_EQ(MapGetTarget2(&project(), "U1", "COLUMN UNITS", configuration_.text, targets_.text,
                          VRX_MAP_BASIS_SIM_DATA),
            1);
  EXPECT_STREQ(configuration_.text, "TOWER-CONFIG");
  // THERMOSIPH fills its item to exactly 14 characters, so the block name follows without a space.
  EXPECT_STREQ(targets_.text, "DDDTTRAYED    U1-tower\nDRB THERMOSIPHU1-reb");

  // The default basis names the unadjusted list.
  EXPECT_EQ(MapGetTargetDefault2("U1", "COLUMN UNITS", configuration_.text, targets_.text), 1);
  EXPECT_STREQ(targets_.text, "DTW TOWER     U1-tower\nDRB KETTLE    U1-reb");
}

TEST_F(SelectionTest, SimDataBasisReturnsTheUnnamedListWhenAdjustingLeavesNothing) {
  // Items of fewer than 14 characters do not survive the adjustments.
  EXPECT_EQ(MapGetTargetSimData2("T1", "SHORTCOL", configuration_.text, targets_.text), 1);
  EXPECT_STREQ(configuration_.text, "TOWER-CONFIG");
  // The items have 9 and 10 characters, so the adjusted list is empty. The unadjusted list is
  // returned without passing through the naming step, hence no T1 in it, and the result is still
  // 1.
  EXPECT_STREQ(targets_.text, "DTW TOWER\nDRB KETTLE");
}

TEST_F(SelectionTest, LastMappingBasisReturnsTheRecordedMapping) {
  // TOWER-ONLY differs from the table's TOWER-CONFIG, so the test shows that the record is used
  // and not the default.
  RecordLastMapping("U1", "DTW TRAYED    U1-tower\nDRB KETTLE    U1-reb", "TOWER-ONLY");
  EXPECT_EQ(MapGetTarget2(&project(), "U1", "COLUMN UNITS", configuration_.text, targets_.text,
                          VRX_MAP_BASIS_LAST_MAPPING),
            1);
  EXPECT_STREQ(configuration_.text, "TOWER-ONLY");
  EXPECT_STREQ(targets_.text, "DTW TRAYED    U1-tower\nDRB KETTLE    U1-reb");
}

TEST_F(SelectionTest, LastMappingWithoutConfigurationKeepsEveryEntryATarget) {
  RecordLastMapping("U1", "DTW TRAYED    U1-tower\nDRB KETTLE    U1-reb", nullptr);
  EXPECT_EQ(MapGetTargetLastMapping2("U1", "COLUMN UNITS", configuration_.text, targets_.text), 1);
  // Splitting off the first entry merely because the model has configurations would turn the tower
  // entry into the configuration.
  EXPECT_STREQ(configuration_.text, "");
  EXPECT_STREQ(targets_.text, "DTW TRAYED    U1-tower\nDRB KETTLE    U1-reb");
}

TEST_F(SelectionTest, LastMappingOfOtherModelsIsUsedAsStored) {
  RecordLastMapping("B1", "ECR CONE      B1\nTOWER-CONFIG", nullptr);
  EXPECT_EQ(MapGetTargetLastMapping2("B1", "CRUSHER", configuration_.text, targets_.text), 1);
  EXPECT_STREQ(configuration_.text, "");
  EXPECT_STREQ(targets_.text, "ECR CONE      B1\nTOWER-CONFIG");
}

TEST_F(SelectionTest, NothingRecordedGivesEmptyOutputs) {
  // An empty record still gives result 1 and cleared buffers, where the default basis gives 0 for
  // a model without a list.
  EXPECT_EQ(MapGetTargetLastMapping2("U1", "COLUMN UNITS", configuration_.text, targets_.text), 1);
  EXPECT_STREQ(configuration_.text, "");
  EXPECT_STREQ(targets_.text, "");
}

TEST_F(SelectionTest, LongTargetListIsCutAtAnEntryBoundary) {
  // 150 entries of 16 characters (2549 characters) recorded for one block.
  std::string names;
  for (int i = 0; i < 150; ++i) names += (i ? "\n" : "") + std::string("ECR CONE      B1");
  RecordLastMapping("B1", names.c_str(), nullptr);
  // Twice the list limit, so a write past 2048 characters would land inside the array and show up
  // in the last check.
  Buffer<4096> targets;
  EXPECT_EQ(MapGetTargetLastMapping2("B1", "CRUSHER", configuration_.text, targets.text), 1);
  const std::string got(targets.text);
  EXPECT_LT(got.size(), 2048u);
  // Each entry takes 16 characters and a separator, so n entries take 17n - 1. 120 entries give
  // 2039 and 121 would give 2056, so the cut falls after 120, and 2040 divides by 17.
  EXPECT_EQ((got.size() + 1) % 17, 0u) << "ends in a whole entry";
  EXPECT_EQ(std::string(targets.text + 2048, 2048), std::string(Buffer<4096>().text + 2048, 2048));
}

// A recorded configuration is the configuration exactly when one was
// recorded: one the catalogue no longer offers stays the configuration (it
// never becomes a target entry), and a list that merely starts with an
// offered configuration's name, recorded without one, stays all targets.
TEST_F(SelectionTest, LastMappingConfigurationIsTheOneRecorded) {
  struct Case {
    const char* names;
    const char* configuration;  // recorded; null for none
    const char* want_configuration;
    const char* want_targets;
  };
  // RETIRED-CONFIG is not in the catalogue. The third row puts an offered configuration's name
  // among the targets, and the last has no names, so nothing remains after the configuration is
  // split off.
  const Case cases[] = {
      {"DTW TRAYED    U1-tower", "RETIRED-CONFIG", "RETIRED-CONFIG", "DTW TRAYED    U1-tower"},
      {"DTW TRAYED    U1-tower", "TOWER-ONLY", "TOWER-ONLY", "DTW TRAYED    U1-tower"},
      {"TOWER-ONLY\nDTW TRAYED    U1-tower", nullptr, "", "TOWER-ONLY\nDTW TRAYED    U1-tower"},
      {"", "RETIRED-CONFIG", "RETIRED-CONFIG", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.names) + " / " + (c.configuration ? c.configuration : "(none)"));
    // Must come before the recording: the third row stores no configuration and would otherwise
    // pick up TOWER-ONLY from the second.
    _tv_ld_24("map", kLastConfigurations, "U1");
    RecordLastMapping("U1", c.names, c.configuration);
    EXPECT_EQ(MapGetTargetLastMapping2("U1", "COLUMN UNITS", configuration_.text, targets_.text),
              1);
    EXPECT_STREQ(configuration_.text, c.want_configuration);
    EXPECT_STREQ(targets_.text, c.want_targets);
  }
}

}  // namespace
}  // namespace blockmap_testing
