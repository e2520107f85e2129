// Sizing from the block's own data: what each kind of equipment is sized
// by, and what makes a size unknown; the slots sizing and evaluation write.
#include "host/sizing.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "host/costing.h"
#include "host/project.h"
#include "host/store.h"
#include "testing/fixtures.h"

namespace {

using blockmap_testing::kProject;
using blockmap_testing::kScenario;
using host::ComponentSize;

// A component name: the code in its 14-character model field, then the name.
std::string Entry(std::string code, const std::string& name) {
  // The model field has a fixed width, so a short code is padded: "DHE TEMA EXCH" has 13
  // characters and gets one space before the name. A code longer than 14 would be cut, because
  // resize also shortens.
  code.resize(14, ' ');
  return code + name;
}

// The blocks share streams so that small differences decide the outcome. E-1 and E-2 list the same
// four streams in opposite order, while E-4 swaps C2 (330 K) for C3 (410 K), which is hotter than
// the 400 K inlet H1. V-2's only outlet is H1, which has a temperature but no flow. Changing a
// stream therefore changes the expectation of every block that names it.
constexpr char kCase[] = R"json({
  "blocks": [
    {"name": "K-1", "model": "GASPRES", "params": {"DRIVER POWER (SIM)": {"value": 100, "units": "HP"}},
     "ports": {"INLET STREAM": "K1-IN", "EXIT STREAM": "K1-OUT"}},
    {"name": "K-0", "model": "GASPRES", "params": {"DRIVER POWER (SIM)": {"value": 0, "units": "KW"}}},
    {"name": "P-1", "model": "PUMP", "params": {"DRIVER POWER": {"value": 5, "units": "FURLONGS"}}},
    {"name": "E-1", "model": "HEATX",
     "params": {"DUTY": {"value": 1000, "units": "KW"}, "U": {"value": 800, "units": "W/M2-K"}},
     "ports": {"INLET STREAM": ["H1", "C1"], "EXIT STREAM": ["H2", "C2"]}},
    {"name": "E-2", "model": "HEATX", "params": {"DUTY": {"value": -1000, "units": "KW"}},
     "ports": {"INLET STREAM": ["C1", "H1"], "EXIT STREAM": ["C2", "H2"]}},
    {"name": "E-3", "model": "HEATER", "params": {"DUTY": {"value": 500, "units": "KW"}},
     "ports": {"INLET STREAM": "H1", "EXIT STREAM": "H2"}},
    {"name": "E-4", "model": "HEATX", "params": {"DUTY": {"value": 500, "units": "KW"}},
     "ports": {"INLET STREAM": ["H1", "C1"], "EXIT STREAM": ["H2", "C3"]}},
    {"name": "E-5", "model": "HEATX", "params": {"AREA": {"value": 42, "units": "M2"}}},
    {"name": "V-1", "model": "FLASH2", "params": {"PRESSURE": {"value": 11.01325, "units": "BAR"}},
     "ports": {"INLET STREAM": "H1", "EXIT STREAM": ["V1-GAS", "V1-LIQ"]}},
    {"name": "V-2", "model": "FLASH2", "ports": {"EXIT STREAM": ["H1"]}},
    {"name": "V-3", "model": "FLASH2", "ports": {"EXIT STREAM": ["V1-GAS", "V3-LIQ"]}},
    {"name": "R-1", "model": "RCSTR", "params": {"VOLUME": {"value": 12, "units": "M3"}}},
    {"name": "T-1", "model": "STAGECOL",
     "params": {"NUMBER OF STAGES": 20, "DIAMETER": {"value": 2000, "units": "MM"}}},
    {"name": "T-2", "model": "COLUMN UNITS",
     "params": {"NUMBER OF STAGES": 30, "DESIGN DIAMETER": "T-2 DIAMETERS"}},
    {"name": "X-1", "model": "CRUSHER"}
  ],
  "streams": [
    {"name": "K1-IN"},
    {"name": "K1-OUT", "params": {"PRESSURE": {"value": 10, "units": "BAR"}}},
    {"name": "H1", "params": {"TEMPERATURE": {"value": 400, "units": "K"}}},
    {"name": "H2", "params": {"TEMPERATURE": {"value": 350, "units": "K"}}},
    {"name": "C1", "params": {"TEMPERATURE": {"value": 300, "units": "K"}}},
    {"name": "C2", "params": {"TEMPERATURE": {"value": 330, "units": "K"}}},
    {"name": "C3", "params": {"TEMPERATURE": {"value": 410, "units": "K"}}},
    {"name": "V1-GAS", "params": {"VAPOR FRACTION": 1, "VOLUMETRIC FLOW": {"value": 2, "units": "M3/S"}}},
    {"name": "V1-LIQ", "params": {"VAPOR FRACTION": 0, "VOLUMETRIC FLOW": {"value": 36, "units": "M3/H"}}},
    {"name": "V3-LIQ", "params": {"LIQUID FRACTION": 1, "VOLUMETRIC FLOW": {"value": 18, "units": "M3/H"}}}
  ],
  "lists": {"T-2 DIAMETERS": {"1": "5.50", "2": "7.00"}}
})json";

// Gives each test a scenario holding the imported case and one "proj" component per row of
// kComponents. The link between the two is the component's __UNITOP__ slot, which holds a block
// name.
class SizingTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    // This override replaces the base class's SetUp, so the scenario is only set up if it is
    // called here.
    ScenarioTest::SetUp();
    ImportCase(kCase);
    nlohmann::json objects = nlohmann::json::array();
    // Components are separate objects from blocks, so one block can have several: T-1 has a tower
    // and a condenser, both with __UNITOP__ set to T-1.
    for (const auto& [code, name, block] : kComponents) {
      objects.push_back({{"name", Entry(code, name)},
                         {"slots", {{"__CLASS_ID__", "1705"}, {"Area", "A"}, {"__UNITOP__", block}}}});
    }
    LoadRecords("proj", nlohmann::json{{"objects", objects}}.dump());
  }

  struct Component {
    const char* code;
    const char* name;
    // Goes into __UNITOP__. It may differ from the component's name, and for the row GONE it names
    // a block that kCase does not have, to reach the missing-block reason.
    const char* block;
  };
  static constexpr Component kComponents[] = {
      {"DGC CENTRIF", "K-1", "K-1"},          {"DGC CENTRIF", "K-0", "K-0"},
      {"DCP CENTRIF", "P-1", "P-1"},          {"DHE TEMA EXCH", "E-1", "E-1"},
      {"DHE TEMA EXCH", "E-2", "E-2"},        {"DHE TEMA EXCH", "E-3", "E-3"},
      {"DHE TEMA EXCH", "E-4", "E-4"},        {"DHE TEMA EXCH", "E-5", "E-5"},
      {"DVT CYLINDER", "V-1", "V-1"},         {"DVT CYLINDER", "V-2", "V-2"},         {"DVT CYLINDER", "V-3", "V-3"},
      {"DAT REACTOR", "R-1", "R-1"},          {"DTW TRAYED", "T-1-tower", "T-1"},
      {"DHE TEMA EXCH", "T-1-cond", "T-1"},   {"DTW TRAYED", "T-2-tower", "T-2"},
      {"ECR JAW", "X-1", "X-1"},              {"DGC CENTRIF", "GONE", "GONE"},
  };
};

// Runs each component through SizeComponent and compares status, text and, for a sized one, value
// and units. Conversions are part of what is checked: K-1's 100 HP must come out as 74.57 kW. For
// E-1 the streams run countercurrent, so the end differences are 400 - 330 = 70 K and 350 - 300 =
// 50 K. In E-4 the first becomes 400 - 410 = -10 K, for which no logarithmic mean exists. V-3 also
// lists V1-GAS, whose vapour fraction of 1 keeps its 2 m3/s out of the liquid flow.
TEST_F(SizingTest, SizesComeFromTheBlocksDataOrAreUnknownWithTheReason) {
  struct Case {
    const char* code;
    const char* name;
    ComponentSize::Status status;
    // Compared only when the status is kSized, as are the units; the 0 and "" in the other rows
    // are fillers.
    double value;
    const char* units;
    const char* text;  // the start of the source, or of the reason
  } cases[] = {
      {"DGC CENTRIF", "K-1", ComponentSize::Status::kSized, 74.57, "KW",
       "DRIVER POWER (SIM) of block K-1"},
      {"DGC CENTRIF", "K-0", ComponentSize::Status::kUnknown, 0, "",
       "DRIVER POWER (SIM) of block K-0 is 0 kW"},
      {"DCP CENTRIF", "P-1", ComponentSize::Status::kUnknown, 0, "",
       "DRIVER POWER of block P-1 has units \"FURLONGS\" that are not a power"},
      // LMTD (70 - 50) / ln(70 / 50) = 59.44 K; 1000 kW / (0.8 kW/m2K x 59.44 K).
      {"DHE TEMA EXCH", "E-1", ComponentSize::Status::kSized, 21.03, "M2",
       "DUTY 1000 kW of block E-1, U of block E-1, LMTD 59.4 K from streams H1, H2, C1, C2"},
      // The cold side listed first and a negative duty; the stated default U 500.
      {"DHE TEMA EXCH", "E-2", ComponentSize::Status::kSized, 33.65, "M2",
       "DUTY 1000 kW of block E-2, U 500 W/m2K (stated default), LMTD 59.4 K from streams H1, H2"},
      {"DHE TEMA EXCH", "E-3", ComponentSize::Status::kUnknown, 0, "",
       "block E-3 has one stream side (H1 to H2)"},
      {"DHE TEMA EXCH", "E-4", ComponentSize::Status::kUnknown, 0, "",
       "the stream temperatures of block E-4 cross"},
      {"DHE TEMA EXCH", "E-5", ComponentSize::Status::kSized, 42, "M2", "AREA of block E-5"},
      // 36 m3/h of liquid for 5 min, half full: 6 m3.
      {"DVT CYLINDER", "V-1", ComponentSize::Status::kSized, 6, "M3",
       "liquid flow 36 m3/h of stream(s) V1-LIQ; residence time 5 min, 50 % full"},
      {"DVT CYLINDER", "V-2", ComponentSize::Status::kUnknown, 0, "",
       "block V-2 gives no VOLUME, and stream H1 lacks its volumetric flow or vapour fraction"},
      // All liquid, as a DWSIM stream without a vapour phase says: 18 m3/h.
      {"DVT CYLINDER", "V-3", ComponentSize::Status::kSized, 3, "M3",
       "liquid flow 18 m3/h of stream(s) V3-LIQ"},
      {"DAT REACTOR", "R-1", ComponentSize::Status::kSized, 12, "M3", "VOLUME of block R-1"},
      // pi/4 x (2 m)^2 x 20 x 0.6096 m.
      {"DTW TRAYED", "T-1-tower", ComponentSize::Status::kSized, 38.30, "M3",
       "DIAMETER and NUMBER OF STAGES of block T-1"},
      {"DHE TEMA EXCH", "T-1-cond", ComponentSize::Status::kUnknown, 0, "",
       "block T-1 gives no CONDENSER DUTY"},
      {"DTW TRAYED", "T-2-tower", ComponentSize::Status::kUnknown, 0, "",
       "the section diameters of \"T-2 DIAMETERS\" (DESIGN DIAMETER of block T-2) carry no units"},
      {"ECR JAW", "X-1", ComponentSize::Status::kUnknown, 0, "",
       "the equipment catalogue gives no sizing for \"ECR JAW\""},
      {"DGC CENTRIF", "GONE", ComponentSize::Status::kUnknown, 0, "",
       "the component's block is not in the simulation case"},
  };
  for (const Case& c : cases) {
    // Adds the component's name to any failure below, as the assertions themselves are the same
    // for all rows.
    SCOPED_TRACE(c.name);
    const ComponentSize s = host::SizeComponent(Entry(c.code, c.name));
    // A wrong status ends the whole test, not just this row, since ASSERT returns from the test
    // body. The reason is printed because it tells why a size expected to be known is not.
    ASSERT_EQ(s.status, c.status) << s.reason;
    // A sized component explains itself in source, any other in reason.
    const std::string& text = c.status == ComponentSize::Status::kSized ? s.source : s.reason;
    // rfind with position 0 can match only at the start, so this is a prefix test; the table may
    // leave out the end of a long text.
    EXPECT_EQ(text.rfind(c.text, 0), 0u) << text;
    if (c.status != ComponentSize::Status::kSized) continue;
    // The tolerance is relative, 0.1 % of the expected value, because the table's figures are
    // rounded: 21.03 m2 allows about 0.02.
    EXPECT_NEAR(s.value, c.value, c.value * 1e-3);
    EXPECT_EQ(s.units, c.units);
  }
  // The dimensions and pressures the pressure factors need.
  const ComponentSize k1 = host::SizeComponent(Entry("DGC CENTRIF", "K-1"));
  EXPECT_TRUE(k1.has_pressure);
  // Gauge pressure is the absolute pressure less one atmosphere. The 10 bar comes from the exit
  // stream K1-OUT, as neither the block nor K1-IN gives a pressure, which leaves 8.98675 barg.
  EXPECT_NEAR(k1.pressure_barg, 10 - 1.01325, 1e-9);
  const ComponentSize v1 = host::SizeComponent(Entry("DVT CYLINDER", "V-1"));
  EXPECT_NEAR(v1.diameter_m, 1.3656, 1e-4);  // (4 x 6 / (3 pi))^(1/3), length 3 diameters
  // The case gives 11.01325 bar absolute, chosen so that 1.01325 less is exactly 10.
  EXPECT_NEAR(v1.pressure_barg, 10, 1e-9);   // the block's own pressure
  const ComponentSize t1 = host::SizeComponent(Entry("DTW TRAYED", "T-1-tower"));
  EXPECT_EQ(t1.trays, 20);
  // 20 trays at 0.6096 m each, the same height that enters the tower's volume above.
  EXPECT_NEAR(t1.height_m, 12.192, 1e-9);
  EXPECT_NEAR(t1.diameter_m, 2, 1e-9);
}

// Follows three components through sizing, evaluation, reading back and summing, then repeats the
// run with one left out. K-1 and E-5 can be sized and E-3 cannot, so the list covers both outcomes
// in one call.
TEST_F(SizingTest, SizingAndEvaluationWriteSlotsThatReadBack) {
  CStrList list;
  for (const std::string& name : {Entry("DGC CENTRIF", "K-1"), Entry("DHE TEMA EXCH", "E-3"),
                                  Entry("DHE TEMA EXCH", "E-5")}) {
    list.Append(name.c_str());
  }
  // Sizing has to come first, since the evaluation works from the sizes it stores. It returns 1
  // even though E-3 stays unknown: a component without a size does not fail the call.
  ASSERT_EQ(CtvAppTasks::Sizing(nullptr, 0, kProject, kScenario, &list, 0), 1);
  ASSERT_EQ(CtvAppTasks::EvaluateEquipments(kProject, kScenario, &list, 1705, "item.ccp"), 1);

  const host::ComponentEstimate k1 = host::ReadEstimate(Entry("DGC CENTRIF", "K-1"));
  EXPECT_EQ(k1.size.status, ComponentSize::Status::kSized);
  EXPECT_NEAR(k1.size.value, 74.57, 0.01);
  EXPECT_EQ(k1.size.units, "KW");
  EXPECT_EQ(k1.size.basis, "fluid power");
  EXPECT_EQ(k1.cost.status, host::ComponentCost::Status::kEvaluated);
  EXPECT_EQ(k1.cost.year, host::CostIndexYear());
  // A size outside the correlation's range is still priced, with a note: 74.57 kW lies under the
  // lower limit of 450 kW, yet the status above is kEvaluated.
  EXPECT_NE(k1.cost.range.find("below range (450-3000 KW)"), std::string::npos);
  const host::ComponentEstimate e3 = host::ReadEstimate(Entry("DHE TEMA EXCH", "E-3"));
  EXPECT_EQ(e3.size.status, ComponentSize::Status::kUnknown);
  EXPECT_EQ(e3.cost.status, host::ComponentCost::Status::kNotEvaluated);
  // The cost's reason repeats the size's reason after "size unknown: ", so the cause can be read
  // from the cost alone.
  EXPECT_EQ(e3.cost.reason.rfind("size unknown: block E-3 has one stream side", 0), 0u);

  const host::CostTotals totals =
      host::SumEstimates({k1, e3, host::ReadEstimate(Entry("DHE TEMA EXCH", "E-5"))});
  // K-1 and E-5 count as both sized and evaluated; E-3 counts only as unknown.
  EXPECT_EQ(totals.sized, 2);
  EXPECT_EQ(totals.unknown, 1);
  EXPECT_EQ(totals.evaluated, 2);
  // The totals are checked against each other, not against fixed amounts, so new cost data do not
  // break the test. A bare module sum of 100 must give a total module of 118, and half of the
  // purchased sum on top gives the grassroots figure.
  EXPECT_NEAR(totals.total_module, 1.18 * totals.bare_module, 1e-6);
  EXPECT_NEAR(totals.grassroots, totals.total_module + 0.5 * totals.purchased, 1e-6);

  // Left out at the review: the old size and cost give way, and the
  // choice holds for one sizing only.
  host::LeaveOutOfSizing({Entry("DGC CENTRIF", "K-1")});
  ASSERT_EQ(CtvAppTasks::Sizing(nullptr, 0, kProject, kScenario, &list, 0), 1);
  // The sizing run itself uses up the choice; nothing in the test clears it.
  EXPECT_TRUE(host::LeftOutOfSizing().empty());
  const host::ComponentEstimate left = host::ReadEstimate(Entry("DGC CENTRIF", "K-1"));
  EXPECT_EQ(left.size.status, ComponentSize::Status::kLeftOut);
  // The first run stored 74.57 here, so a zero shows that the old value did not linger beside the
  // new status.
  EXPECT_DOUBLE_EQ(left.size.value, 0);
  CtvGenericObject object(0, "proj", Entry("DGC CENTRIF", "K-1").c_str(), 0);
  CtvString text;
  // The slot is also read directly, because the zero from ReadEstimate alone would not show that
  // the stored size is gone.
  EXPECT_EQ(object.GetValue(host::kSizeSlot, text), 0);
  ASSERT_EQ(CtvAppTasks::EvaluateEquipments(kProject, kScenario, &list, 1705, "item.ccp"), 1);
  // Evaluation still succeeds, and it records a reason of its own for K-1 in place of the earlier
  // cost.
  EXPECT_EQ(host::ReadEstimate(Entry("DGC CENTRIF", "K-1")).cost.reason, "left out of sizing");
}

// The catalogue names what sizes and prices a code; its names must be
// those of the sizing and of the cost data.
TEST_F(SizingTest, TheCataloguesCorrelationsAreInTheCostData) {
  const host::CostData& data = host::CostTables();
  // Stops at a load error, which would otherwise show up as a confusing failure for each code
  // below.
  ASSERT_EQ(data.error, "");
  // The codes are the slot names of one catalogue object, so listing its slots lists the codes.
  CtvGenericObject codes(0, (cache_dir_ + "\\EQUIPMENT").c_str(), "Equipment Codes", 0);
  CStrList names;
  ASSERT_NE(codes.GetSlots(names), 0);
  int priced = 0;
  for (const std::string& code : names.Items()) {
    const host::CodeCosting c = host::CatalogueCosting(code);
    if (!c.sizing.empty()) {
      EXPECT_TRUE(c.sizing == "power" || c.sizing == "area" || c.sizing == "volume" ||
                  c.sizing == "tower")
          << code;
    }
    // A code may have a sizing but no price, so only codes that name a correlation go on to the
    // checks below.
    if (c.correlation.empty()) continue;
    ++priced;
    // "tower" is accepted by name and is not looked up among the correlations.
    EXPECT_TRUE(c.correlation == "tower" || data.Correlation(c.correlation) != nullptr) << code;
    // A price is worked out from a size, so a priced code must also say how it is sized.
    EXPECT_FALSE(c.sizing.empty()) << code;
  }
  // Without this the test would pass on a catalogue that prices nothing, since the checks above
  // would be skipped.
  EXPECT_GT(priced, 0);
}

TEST_F(SizingTest, EvaluationRefusesAYearTheDataLack) {
  CStrList list;
  list.Append(Entry("DGC CENTRIF", "K-1").c_str());
  // K-1 gets a valid size first, so the refusal below can only come from the year.
  ASSERT_EQ(CtvAppTasks::Sizing(nullptr, 0, kProject, kScenario, &list, 0), 1);
  host::SetCostIndexYear(1990);
  EXPECT_EQ(CtvAppTasks::EvaluateEquipments(kProject, kScenario, &list, 1705, "item.ccp"), 0);
  // Puts the year back before any ASSERT can end the test. The call above is checked with EXPECT
  // for the same reason: after a failure the test still reaches this line.
  host::SetCostIndexYear(0);
  // Calling back() on an empty vector is undefined, so an absent message must end the test here.
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.back().find("cost-index year 1990 is not in"), std::string::npos);
}

}  // namespace
