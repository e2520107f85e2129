/*
 * Checks the turbine rule against small simulation cases built as JSON text. CompressorCase turns
 * a row of pressures and a driver power into a case with one block, ImportCase loads it into the
 * fixture's scenario, and the rule then reads it back through the host layer. The parameterised
 * test covers signs, pressures and units; the single tests cover the model argument, objects that
 * do not exist and direct calls of the expansion test.
 */
#include "targets/turbine.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "host/simcase.h"
#include "targets/rule_fixture.h"

namespace blockmap_testing {
namespace {

// The unit goes into the imported case with the value, so the rows also exercise the conversion to
// PSI.
struct Pressure {
  double value;
  const char* units;
};

// One row of the pressure table: the driver power is in KW, either stream list may be empty, and
// `turbine` is the expected verdict.
struct TurbineCase {
  const char* label;
  double driver_power;
  std::vector<Pressure> inlets;
  std::vector<Pressure> exits;
  bool turbine;
};

// GoogleTest finds this overload through the argument's namespace and prints the label in place of
// the object's raw bytes.
void PrintTo(const TurbineCase& row, std::ostream* out) { *out << row.label; }

// A "GASPRES" block K1 with inlet streams I1.. and exit streams E1.. at the
// given pressures.
std::string CompressorCase(const TurbineCase& row, const char* model = "GASPRES") {
  std::vector<std::string> streams, inlet_names, exit_names;
  for (std::size_t i = 0; i < row.inlets.size(); ++i) {
    const std::string name = "I" + std::to_string(i + 1);
    // The quotes make each name a JSON string, since the names are later placed inside array
    // brackets.
    inlet_names.push_back('"' + name + '"');
    streams.push_back(StreamJson(
        name, R"({"PRESSURE": )" + Quantity(row.inlets[i].value, row.inlets[i].units) + "}"));
  }
  for (std::size_t i = 0; i < row.exits.size(); ++i) {
    const std::string name = "E" + std::to_string(i + 1);
    exit_names.push_back('"' + name + '"');
    streams.push_back(StreamJson(
        name, R"({"PRESSURE": )" + Quantity(row.exits[i].value, row.exits[i].units) + "}"));
  }
  // The delimiter j is needed because the text contains a closing parenthesis followed by a quote,
  // which would end a plain raw string after "(SIM".
  const std::string params =
      R"j({"DRIVER POWER (SIM)": )j" + Quantity(row.driver_power, "KW") + "}";
  const std::string ports = R"({"INLET STREAM": [)" + JoinJson(inlet_names) +
                            R"(], "EXIT STREAM": [)" + JoinJson(exit_names) + "]}";
  return CaseJson({BlockJson("K1", model, params, ports)}, streams);
}

class TurbineRuleTest : public RuleTest, public ::testing::WithParamInterface<TurbineCase> {};

TEST_P(TurbineRuleTest, SelectsTurboexpanderOnlyForExpandingPowerDelivery) {
  const TurbineCase& row = GetParam();
  ImportCase(CompressorCase(row));
  // The sizes are the capacities that the rule expects of its callers: 256 for the configuration
  // and 2048 for the targets.
  Buffer<256> configuration;
  Buffer<2048> targets;
  const int result =
      blockmap::MapGetTurbineTarget2("K1", "GASPRES", configuration.text, targets.text);
  if (row.turbine) {
    EXPECT_EQ(result, 1);
    // The code has 12 characters and is padded to the 14-character model field, hence the two
    // spaces before the block name.
    EXPECT_STREQ(targets.text, "DTURTURBOEXP  K1");
    EXPECT_STREQ(configuration.text, "");
  } else {
    EXPECT_EQ(result, 0);
    // A rejected block must leave both buffers unwritten, not merely empty.
    EXPECT_TRUE(targets.Untouched());
    EXPECT_TRUE(configuration.Untouched());
  }
}

// Most rows change one condition of the expanding block in the first row. In
// "exit_above_lowest_inlet" the exit of 250 lies below one inlet (300) but not below the lowest
// (200), so the result is no turbine. The last argument names each test after its label, so labels
// must be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Pressures, TurbineRuleTest,
    ::testing::Values(
        TurbineCase{"expander", -500, {{300, "PSI"}}, {{50, "PSI"}}, true},
        TurbineCase{"zero_power", 0, {{300, "PSI"}}, {{50, "PSI"}}, false},
        TurbineCase{"positive_power", 500, {{300, "PSI"}}, {{50, "PSI"}}, false},
        TurbineCase{"equal_pressures", -500, {{100, "PSI"}}, {{100, "PSI"}}, false},
        TurbineCase{
            "exit_above_lowest_inlet", -500, {{200, "PSI"}, {300, "PSI"}}, {{250, "PSI"}}, false},
        TurbineCase{
            "highest_exit_counts", -500, {{300, "PSI"}}, {{50, "PSI"}, {310, "PSI"}}, false},
        TurbineCase{"no_exit_streams", -500, {{300, "PSI"}}, {}, true},
        TurbineCase{"no_inlet_streams", -500, {}, {{50, "PSI"}}, false},
        // 20 BAR is 290 PSI and 300 KPA is 43.5 PSI: an expansion.
        TurbineCase{"bar_in_kpa_out", -500, {{20, "BAR"}}, {{300, "KPA"}}, true},
        // 150 KPA is 21.8 PSI and 2 ATM is 29.4 PSI: a compression, though
        // the raw numbers fall.
        TurbineCase{"kpa_in_atm_out", -500, {{150, "KPA"}}, {{2, "ATM"}}, false},
        // 2 BAR is 29 PSI: above the 20 PSI inlet, though the raw number is lower.
        TurbineCase{"psi_in_bar_out", -500, {{20, "PSI"}}, {{2, "BAR"}}, false}),
    [](const auto& info) { return std::string(info.param.label); });

// The block delivers power and expands, so the model argument alone decides here. The final call
// succeeds although the block was built as "COMPR": the rule judges the model it is passed, not
// the one in the case.
TEST_F(RuleTest, TurbineRuleNeedsAGaspresModel) {
  const TurbineCase expander{"expander", -500, {{300, "PSI"}}, {{50, "PSI"}}, true};
  ImportCase(CompressorCase(expander, "COMPR"));
  Buffer<256> configuration;
  Buffer<2048> targets;
  EXPECT_EQ(blockmap::MapGetTurbineTarget2("K1", "COMPR", configuration.text, targets.text), 0);
  EXPECT_TRUE(targets.Untouched());
  EXPECT_EQ(blockmap::MapGetTurbineTarget2("K1", "", configuration.text, targets.text), 0);
  EXPECT_EQ(blockmap::MapGetTurbineTarget2("K1", nullptr, configuration.text, targets.text), 0);
  EXPECT_TRUE(targets.Untouched());
  // The model is compared without regard to case.
  EXPECT_EQ(blockmap::MapGetTurbineTarget2("K1", "gaspres", configuration.text, targets.text), 1);
  EXPECT_STREQ(targets.text, "DTURTURBOEXP  K1");
}

// The driver power is negative, so the first call fails on the unknown exit stream alone; the
// second ends earlier, when the block does not open. The buffers are checked once, after both
// calls.
TEST_F(RuleTest, TurbineRuleSelectsNothingForMissingObjects) {
  // The exit names a stream that the case does not hold.
  ImportCase(CaseJson(
      {BlockJson("K1", "GASPRES", R"j({"DRIVER POWER (SIM)": -500, "Exit stream": "NOSUCH"})j",
                 R"({"INLET STREAM": ["I1"]})")},
      {StreamJson("I1", R"({"PRESSURE": )" + Quantity(300, "PSI") + "}")}));
  Buffer<256> configuration;
  Buffer<2048> targets;
  EXPECT_EQ(blockmap::MapGetTurbineTarget2("K1", "GASPRES", configuration.text, targets.text), 0);
  EXPECT_EQ(blockmap::MapGetTurbineTarget2("NOBLOCK", "GASPRES", configuration.text, targets.text),
            0);
  EXPECT_TRUE(targets.Untouched());
  EXPECT_TRUE(configuration.Untouched());
}

// MapIsExpansion2 works on a case that its caller has opened, so a null case must give 0 rather
// than fail.
TEST_F(RuleTest, ExpansionTestNeedsAnOpenCase) {
  const TurbineCase expander{"expander", -500, {{300, "PSI"}}, {{50, "PSI"}}, true};
  ImportCase(CompressorCase(expander));
  EXPECT_EQ(blockmap::MapIsExpansion2("K1", "GASPRES", nullptr), 0);
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  ASSERT_TRUE(sim_case.IsValid());
  // An empty model still gives 1, because the expansion test ignores that argument.
  EXPECT_EQ(blockmap::MapIsExpansion2("K1", "", &sim_case), 1);
  EXPECT_EQ(blockmap::MapIsExpansion2("NOBLOCK", "GASPRES", &sim_case), 0);
}

}  // namespace
}  // namespace blockmap_testing
