/*
 * Checks the default equipment rules through the exported calls, with caller-sized buffers as a
 * host program would pass them. The parameterised rows each import a case holding one block, ask
 * for that block's default models and compare the whole list that comes back. The plain fixture
 * tests then cover what lies around the rules: the default table, the fallback for unsupported
 * models, configuration models, release of the table and the cutting of long lists. A case or
 * record file has to be loaded before the call under test, because the rules read whatever is
 * current at that moment.
 */
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "blockmap/targets.h"
#include "host/records.h"
#include "host/settings.h"
#include "targets/rule_fixture.h"

namespace blockmap_testing {
namespace {

// Pastes `value` in as raw JSON, so a text has to come through Text or Quantity while a plain
// number is passed bare: Params("CRUSHER TYPE", Text("cone")) gives {"CRUSHER TYPE": "cone"}. It
// holds one slot only; a block that needs several builds its own object, as Exchanger does.
std::string Params(const std::string& slot, const std::string& value) {
  return "{\"" + slot + "\": " + value + "}";
}

// Adds the quotes but escapes nothing, so the text must not hold a quote or a backslash.
std::string Text(const char* text) { return std::string("\"") + text + "\""; }

// One row of a rule table. `label` becomes part of the test's name, so it may hold only letters,
// digits and underscores and must be unique within its suite.
struct RuleCase {
  const char* label;
  const char* model;
  std::string params;   // the block's parameters (JSON object)
  std::string ports;    // the block's ports (JSON object)
  std::string streams;  // streams of the case, comma-separated JSON objects
  // The complete list expected back, compared exactly; where no rule applies it is the model's
  // list from the default table.
  const char* equipment;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// RuleCase. Without it a failing row would be printed as raw bytes instead of its label.
void PrintTo(const RuleCase& row, std::ostream* out) { *out << row.label; }

class DefaultRuleTest : public RuleTest, public ::testing::WithParamInterface<RuleCase> {};

// The result is 1 for every row, whether a rule replaced the list or left it standing, because the
// list is not empty either way.
TEST_P(DefaultRuleTest, SelectsEquipmentFromBlockData) {
  const RuleCase& row = GetParam();
  std::vector<std::string> streams;
  // An empty text is not a JSON object, so it is left out rather than passed on as a stream. A row
  // with two streams joins them with a comma itself and passes them as one entry.
  if (!row.streams.empty()) streams.push_back(row.streams);
  ImportCase(CaseJson({BlockJson("B1", row.model, row.params, row.ports)}, streams));
  Buffer<256> configuration;
  Buffer<2048> models;
  EXPECT_EQ(MapGetDefaultModels2("B1", row.model, configuration.text, models.text), 1);
  EXPECT_STREQ(models.text, row.equipment);
  // None of these models is a configuration model, so nothing is split off the list and the
  // configuration is written as an empty text.
  EXPECT_STREQ(configuration.text, "");
}

// Streams I1 (inlet) and E1 (exit) with the given parameters.
std::string Inlet(const std::string& params) { return StreamJson("I1", params); }
std::string Exit(const std::string& params) { return StreamJson("E1", params); }
// The stream names here must match the ones Inlet and Exit give, or the port would lead to no
// stream of the case.
const char kInletPort[] = R"({"INLET STREAM": ["I1"]})";
const char kExitPort[] = R"({"EXIT STREAM": ["E1"]})";

// The units travel with the value, so the rule has to convert to CFM before it can compare; the
// metric rows depend on that.
std::string Flow(double value, const char* units) {
  return Params("VAPOR VOLUMETRIC FLOW", Quantity(value, units));
}
std::string Area(double value, const char* units) {
  return Params("FILTER AREA", Quantity(value, units));
}
// Sets nothing but PRESSURE, so it serves inlet streams too, as in the compressor rows.
std::string ExitPressure(double value, const char* units) {
  return Params("PRESSURE", Quantity(value, units));
}
// Writes all three slots each time. An empty `file` is therefore a slot with an empty text, which
// the rule treats like a missing design file.
std::string Exchanger(const char* program, const char* file, const char* tema) {
  return std::string(R"({"QhxProgram": ")") + program + R"(", "QhxFileName": ")" + file +
         R"(", "TEMA TYPE": ")" + tema + R"("})";
}

// An empty type and a missing one both read as empty text, match no row and end in the rule's
// default, ECR JAW. The lower-case model row needs more than the rule's case-blind match: rules
// run only after the table has given a non-empty list, so "crusher" must find one there as well.
INSTANTIATE_TEST_SUITE_P(
    Crusher, DefaultRuleTest,
    ::testing::Values(
        RuleCase{"cone_lower_case", "CRUSHER", Params("CRUSHER TYPE", Text("cone")), "{}", "",
                 "ECR CONE"},
        RuleCase{"hammer", "CRUSHER", Params("CRUSHER TYPE", Text("HAMMER-MILL")), "{}", "",
                 "ECR REV HAMR"},
        RuleCase{"impact", "CRUSHER", Params("CRUSHER TYPE", Text("Impact-Mill")), "{}", "",
                 "ECR S IMPACT"},
        RuleCase{"ball", "CRUSHER", Params("CRUSHER TYPE", Text("BALL-MILL")), "{}", "",
                 "EM  BALL MILL"},
        RuleCase{"rod", "CRUSHER", Params("CRUSHER TYPE", Text("ROD-MILL")), "{}", "",
                 "EM  ROD MILL"},
        RuleCase{"single_roll", "CRUSHER", Params("CRUSHER TYPE", Text("SINGLE-ROLL")), "{}", "",
                 "ECR S ROLL MED"},
        RuleCase{"empty_type", "CRUSHER", Params("CRUSHER TYPE", Text("")), "{}", "", "ECR JAW"},
        RuleCase{"no_type", "CRUSHER", "{}", "{}", "", "ECR JAW"},
        RuleCase{"model_lower_case", "crusher", Params("CRUSHER TYPE", Text("GYRATORY")), "{}", "",
                 "ECR GYRATORY"}),
    [](const auto& info) { return std::string(info.param.label); });

// The text "disc" gives ECT DISK for SPINSEP but DF  ROTY DISK for FILTER, since each rule reads
// its own slot and its own rows. FILTER and FLOWSEP share one rule, so a belt gives C under both
// names.
INSTANTIATE_TEST_SUITE_P(
    CentrifugeAndFilter, DefaultRuleTest,
    ::testing::Values(
        RuleCase{"disc", "SPINSEP", Params("CENTRIFUGE TYPE", Text("disc")), "{}", "", "ECT DISK"},
        RuleCase{"pusher", "SPINSEP", Params("CENTRIFUGE TYPE", Text("PUSHER")), "{}", "",
                 "ECT RECIP CONV"},
        RuleCase{"basket", "spinsep", Params("CENTRIFUGE TYPE", Text("Basket")), "{}", "",
                 "ECT BATCH AUTO"},
        RuleCase{"other_centrifuge", "SPINSEP", Params("CENTRIFUGE TYPE", Text("DECANTER")), "{}",
                 "", "ECT SOLID BOWL"},
        RuleCase{"filter_disc", "FILTER", Params("FILTER TYPE", Text("DISC")), "{}", "",
                 "DF  ROTY DISK"},
        RuleCase{"filter_drum_lower_case", "FILTER", Params("FILTER TYPE", Text("drum")), "{}", "",
                 "DF  ROTY DRUM"},
        RuleCase{"flowsep_belt", "FLOWSEP", Params("FILTER TYPE", Text("Belt")), "{}", "", "C"},
        RuleCase{"filter_lower_case_model", "filter", Params("FILTER TYPE", Text("BELT")), "{}", "",
                 "C"},
        RuleCase{"capillary", "FILTER", Params("FILTER TYPE", Text("CAPILLARY")), "{}", "",
                 "EF  TUBULAR"},
        RuleCase{"no_filter_type", "FLOWSEP", "{}", "{}", "", "EF  TUBULAR"}),
    [](const auto& info) { return std::string(info.param.label); });

INSTANTIATE_TEST_SUITE_P(
    FabricFilter, DefaultRuleTest,
    ::testing::Values(RuleCase{"ratio_4_is_cloth_bay", "CLOTHSEP", Area(100, "SF"), kInletPort,
                               Inlet(Flow(400, "CFM")), "EDC CLOTH BAY"},
                      RuleCase{"ratio_above_4_is_pulse", "CLOTHSEP", Area(100, "SF"), kInletPort,
                               Inlet(Flow(401, "CFM")), "EDC PULSE SHKR"},
                      // 10 M2 is 107.6 SF; 1000 M3/H is 588.6 CFM: ratio 5.5.
                      RuleCase{"metric_pulse", "CLOTHSEP", Area(10, "M2"), kInletPort,
                               Inlet(Flow(1000, "M3/H")), "EDC PULSE SHKR"},
                      // 600 M3/H is 353.1 CFM: ratio 3.3, though 600 / 10 is far above 4.
                      RuleCase{"metric_cloth_bay", "CLOTHSEP", Area(10, "M2"), kInletPort,
                               Inlet(Flow(600, "M3/H")), "EDC CLOTH BAY"},
                      RuleCase{"no_area", "CLOTHSEP", "{}", kInletPort, Inlet(Flow(5000, "CFM")),
                               "EDC CLOTH BAY"},
                      RuleCase{"no_inlet_port", "CLOTHSEP", Area(100, "SF"), kExitPort,
                               Exit(Flow(5000, "CFM")), "EDC CLOTH BAY"},
                      RuleCase{"inlet_without_flow", "CLOTHSEP", Area(100, "SF"), kInletPort,
                               Inlet("{}"), "EDC CLOTH BAY"}),
    [](const auto& info) { return std::string(info.param.label); });

// The spray and shortcut rows carry an exit pressure of 0.5 ATM, which alone would select the
// vacuum tray, so they show that the type is decided first. ROTARY is neither type and falls
// through to the pressure, where exactly 1 ATM is not below 1. An exit stream without a pressure
// reads as 0 and so counts as vacuum, whereas a block without an exit port gets the atmospheric
// tray. The lower-case model keeps its table list because DRYER is matched exactly.
INSTANTIATE_TEST_SUITE_P(
    Dryer, DefaultRuleTest,
    ::testing::Values(RuleCase{"spray", "DRYER", Params("DRYER TYPE", Text("spray")), kExitPort,
                               Exit(ExitPressure(0.5, "ATM")), "ED  SPRAY"},
                      RuleCase{"shortcut", "DRYER", Params("DRYER TYPE", Text("SHORTCUT")),
                               kExitPort, Exit(ExitPressure(0.5, "ATM")), "ED  ATMOS TRAY"},
                      RuleCase{"vacuum", "DRYER", Params("DRYER TYPE", Text("ROTARY")), kExitPort,
                               Exit(ExitPressure(0.5, "ATM")), "ED  VAC TRAY"},
                      RuleCase{"one_atmosphere", "DRYER", Params("DRYER TYPE", Text("ROTARY")),
                               kExitPort, Exit(ExitPressure(1, "ATM")), "ED  ATMOS TRAY"},
                      // 90 KPA is 0.89 ATM; 1.2 BAR is 1.18 ATM.
                      RuleCase{"kpa_vacuum", "DRYER", "{}", kExitPort,
                               Exit(ExitPressure(90, "KPA")), "ED  VAC TRAY"},
                      RuleCase{"bar_atmospheric", "DRYER", "{}", kExitPort,
                               Exit(ExitPressure(1.2, "BAR")), "ED  ATMOS TRAY"},
                      RuleCase{"exit_without_pressure", "DRYER", "{}", kExitPort, Exit("{}"),
                               "ED  VAC TRAY"},
                      RuleCase{"no_exit_port", "DRYER", "{}", kInletPort,
                               Inlet(ExitPressure(0.5, "ATM")), "ED  ATMOS TRAY"},
                      RuleCase{"model_lower_case_keeps_default", "dryer",
                               Params("DRYER TYPE", Text("SPRAY")), "{}", "", "ED  DRUM"}),
    [](const auto& info) { return std::string(info.param.label); });

// One tube is not above 1, so the table list stands; two select the exchanger. For RIVTUBE with a
// design file the TEMA letters decide wherever they occur: AKU has K and U, BKT has K without U,
// AEL has no K, and the D in DEU leaves the default. RIVAIR looks at neither file nor letters, so
// DEU with no file still gives the air cooler. Program names are compared exactly, hence "rivtube"
// counts as no design.
INSTANTIATE_TEST_SUITE_P(
    ScreenReactorExchanger, DefaultRuleTest,
    ::testing::Values(
        RuleCase{"screen", "SCREEN", "{}", "{}", "", "EVS RECTANGLE"},
        RuleCase{"one_tube_keeps_default", "TUBERX", Params("NUMBER OF TUBES/SHELL", "1"), "{}", "",
                 "DR  PLUG FLOW"},
        RuleCase{"two_tubes", "TUBERX", Params("NUMBER OF TUBES/SHELL", "2"), "{}", "",
                 "DHE TEMA EXCH"},
        RuleCase{"kettle_u_tube", "EXCHGR", Exchanger("RIVTUBE", "e1.edr", "AKU"), "{}", "",
                 "DRB U TUBE"},
        RuleCase{"kettle", "EXCHGR", Exchanger("RIVTUBE", "e1.edr", "BKT"), "{}", "", "DRB KETTLE"},
        RuleCase{"tema", "EXCHGR", Exchanger("RIVTUBE", "e1.edr", "AEL"), "{}", "",
                 "DHE TEMA EXCH"},
        RuleCase{"tema_with_d_keeps_default", "EXCHGR", Exchanger("RIVTUBE", "e1.edr", "DEU"), "{}",
                 "", "DHE FIXED T S"},
        RuleCase{"no_design_file_keeps_default", "EXCHGR", Exchanger("RIVTUBE", "", "AKU"), "{}",
                 "", "DHE FIXED T S"},
        RuleCase{"air_cooler", "EXCHGR", Exchanger("RIVAIR", "", "DEU"), "{}", "",
                 "DHE AIR COOLER"},
        RuleCase{"program_case_counts", "EXCHGR", Exchanger("rivtube", "e1.edr", "AKU"), "{}", "",
                 "DHE FIXED T S"},
        RuleCase{"no_program_keeps_default", "EXCHGR", "{}", "{}", "", "DHE FIXED T S"}),
    [](const auto& info) { return std::string(info.param.label); });

// The choice belongs to MapGetTurbineTarget2, and only its result 1 gives the turboexpander. The
// rows differ in both the sign of the driver power and the direction of the pressure change (300
// to 50 PSI against 50 to 300), so they do not show which of the two decides.
INSTANTIATE_TEST_SUITE_P(
    Compressor, DefaultRuleTest,
    ::testing::Values(
        RuleCase{"turbine", "GASPRES", Params("DRIVER POWER (SIM)", "-500"),
                 R"({"INLET STREAM": ["I1"], "EXIT STREAM": ["E1"]})",
                 Inlet(ExitPressure(300, "PSI")) + ", " + Exit(ExitPressure(50, "PSI")),
                 "DTURTURBOEXP"},
        RuleCase{"compressor_keeps_default", "GASPRES", Params("DRIVER POWER (SIM)", "500"),
                 R"({"INLET STREAM": ["I1"], "EXIT STREAM": ["E1"]})",
                 Inlet(ExitPressure(50, "PSI")) + ", " + Exit(ExitPressure(300, "PSI")),
                 "DGC CENTRIF"}),
    [](const auto& info) { return std::string(info.param.label); });

// Models whose rule is chosen by exact name keep their default list when
// written in another case; the others are matched without regard to case.
INSTANTIATE_TEST_SUITE_P(
    ModelCase, DefaultRuleTest,
    ::testing::Values(
        RuleCase{"clothsep_lower_case_keeps_default", "clothsep", Area(100, "SF"), kInletPort,
                 Inlet(Flow(5000, "CFM")), "EDC DEFAULT"},
        RuleCase{"screen_lower_case_keeps_default", "Screen", "{}", "{}", "", "EVS DEFAULT"},
        RuleCase{"tuberx_lower_case_keeps_default", "tuberx", Params("NUMBER OF TUBES/SHELL", "2"),
                 "{}", "", "DR  PLUG FLOW"},
        RuleCase{"exchgr_lower_case_keeps_default", "exchgr", Exchanger("RIVAIR", "", "AEL"), "{}",
                 "", "DHE FIXED T S"},
        RuleCase{"gaspres_lower_case_turbine", "gasPres", Params("DRIVER POWER (SIM)", "-500"),
                 R"({"INLET STREAM": ["I1"], "EXIT STREAM": ["E1"]})",
                 Inlet(ExitPressure(300, "PSI")) + ", " + Exit(ExitPressure(50, "PSI")),
                 "DTURTURBOEXP"}),
    [](const auto& info) { return std::string(info.param.label); });

// ---- The table, its fallback and configuration models ----------------------------

TEST_F(RuleTest, ModelWithoutRuleGetsItsDefaultList) {
  Buffer<256> configuration;
  Buffer<2048> models;
  // FLASH2 has no rule and is no configuration model, so block F1 is never looked up and this test
  // needs no case. Both items of the table's list come back unchanged.
  EXPECT_EQ(MapGetDefaultModels2("F1", "FLASH2", configuration.text, models.text), 1);
  EXPECT_STREQ(models.text, "DVT CYLINDER\nDP  CENTRIF");
  EXPECT_STREQ(configuration.text, "");
}

TEST_F(RuleTest, UnsupportedModelGetsCOnlyWhenTheSettingAsks) {
  Buffer<256> configuration;
  Buffer<2048> models;
  // No setting: nothing.
  EXPECT_EQ(MapGetDefaultModels2("X1", "NEWMODEL", configuration.text, models.text), 0);
  // The buffers are written only once a list has been found, so a result of 0 for an unsupported
  // model leaves the caller's contents as they were.
  EXPECT_TRUE(models.Untouched());
  EXPECT_TRUE(configuration.Untouched());

  // A stored 0 must act like a missing setting, which the code also reads as 0.
  host::SetSettingNumber("Settings\\Process", "MapUnsupportedModels", 0);
  EXPECT_EQ(MapGetDefaultModels2("X1", "NEWMODEL", configuration.text, models.text), 0);
  EXPECT_TRUE(models.Untouched());

  host::SetSettingNumber("Settings\\Process", "MapUnsupportedModels", 1);
  EXPECT_EQ(MapGetDefaultModels2("X1", "NEWMODEL", configuration.text, models.text), 1);
  EXPECT_STREQ(models.text, "C");
  EXPECT_STREQ(configuration.text, "");
}

TEST_F(RuleTest, SupportedModelWithoutDefaultGetsNothingWhateverTheSetting) {
  // Turned on so that a model wrongly taken for unsupported would come back as C. MIXER has no
  // default slot but is listed as supported, and EMPTYDEF has a slot with an empty text; either is
  // enough to skip the fallback.
  host::SetSettingNumber("Settings\\Process", "MapUnsupportedModels", 1);
  Buffer<256> configuration;
  Buffer<2048> models;
  for (const char* model : {"MIXER", "EMPTYDEF"}) {
    SCOPED_TRACE(model);
    EXPECT_EQ(MapGetDefaultModels2("X1", model, configuration.text, models.text), 0);
    EXPECT_TRUE(models.Untouched());
    EXPECT_TRUE(configuration.Untouched());
  }
}

TEST_F(RuleTest, MissingModelGetsNothing) {
  Buffer<256> configuration;
  Buffer<2048> models;
  EXPECT_EQ(MapGetDefaultModels2("X1", "", configuration.text, models.text), 0);
  // A null model has to behave like an empty one, which ends the call before the table is read.
  EXPECT_EQ(MapGetDefaultModels2("X1", nullptr, configuration.text, models.text), 0);
  EXPECT_TRUE(models.Untouched());
  EXPECT_TRUE(configuration.Untouched());
}

TEST_F(RuleTest, ConfigurationModelSplitsOffItsConfiguration) {
  Buffer<256> configuration;
  Buffer<2048> models;
  // No block C1 is imported here, so no configuration is read from it and the table's first item
  // stands. Each remaining item is a model padded to 14 characters followed by its suffix: "DTW
  // TRAYED" takes four spaces before "tower".
  EXPECT_EQ(MapGetDefaultModels2("C1", "COLUMN", configuration.text, models.text), 1);
  EXPECT_STREQ(configuration.text, "TOWER-CONFIG");
  EXPECT_STREQ(models.text, "DTW TRAYED    tower\nDRB KETTLE    reb\nDHE TEMA EXCH cond");

  // A list holding only the configuration: the configuration, no models, 0.
  configuration.Fill();
  // Both buffers are refilled because the first call wrote them; otherwise the same TOWER-CONFIG
  // could be left over from COLUMN.
  models.Fill();
  // Here 0 means that no models are left, not that nothing was written: the configuration is
  // filled in and the list is set to empty. A caller cannot take 0 as a sign of untouched buffers.
  EXPECT_EQ(MapGetDefaultModels2("R1", "RADFRAC", configuration.text, models.text), 0);
  EXPECT_STREQ(configuration.text, "TOWER-CONFIG");
  EXPECT_STREQ(models.text, "");
}

// A column block that names its configuration is proposed that
// configuration with the equipment the catalogue gives it (equipment
// without a code left out); a name the model does not offer, or none,
// leaves the default configuration and list.
TEST_F(RuleTest, ABlockNamingItsConfigurationGetsThatConfigurationsEquipment) {
  // "Configurations" says what COLUMN offers, the default mapping leads to the object holding its
  // equipment codes, and TOWER-ONLY pairs equipment with display names by position. Tower has the
  // code DTW TOWER, which is padded to 14 characters and followed by "tower"; Pump has no code and
  // drops out.
  LoadRecords(CatalogueType(), R"({"objects": [
    {"name": "Configurations", "attribute": "", "slots": {
      "COLUMN": ["TOWER-CONFIG", "TOWER-ONLY"]}},
    {"name": "Configurations Default Mapping", "attribute": "", "slots": {
      "COLUMN": "COLUMN CODES"}},
    {"name": "COLUMN CODES", "attribute": "", "slots": {
      "Tower": "DTW TOWER", "Reboiler": "DRB KETTLE"}},
    {"name": "TOWER-ONLY", "attribute": "", "slots": {
      "Equipment": ["Tower", "Pump", "Reboiler"],
      "Equipment Display Name": ["tower", "pump", "reb"]}}
  ]})");
  // The table's own list for COLUMN. The catalogue above has no equipment for TOWER-CONFIG, so
  // this text can only come from the table.
  const std::string defaults = "DTW TRAYED    tower\nDRB KETTLE    reb\nDHE TEMA EXCH cond";
  struct Case {
    const char* named;  // the block's "CONFIGURATION", or null for none
    const char* configuration;
    std::string models;
  };
  // "tower-only" is matched without regard to case but returned in the catalogue's spelling.
  // Naming the default configuration stops before the catalogue is asked, so the table's list
  // stands.
  const Case cases[] = {
      {"TOWER-ONLY", "TOWER-ONLY", "DTW TOWER     tower\nDRB KETTLE    reb"},
      {"tower-only", "TOWER-ONLY", "DTW TOWER     tower\nDRB KETTLE    reb"},
      {"TOWER-CONFIG", "TOWER-CONFIG", defaults},
      {"NO SUCH CONFIGURATION", "TOWER-CONFIG", defaults},
      {nullptr, "TOWER-CONFIG", defaults},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.named == nullptr ? "(none)" : c.named);
    // The configuration is read from the block in the current case, so each pass imports its own.
    // A null name leaves the slot out altogether, which is not the same input as an empty text.
    ImportCase(CaseJson({BlockJson(
        "C1", "COLUMN", c.named == nullptr ? "{}" : Params("CONFIGURATION", Text(c.named)))}));
    Buffer<256> configuration;
    Buffer<2048> models;
    EXPECT_EQ(MapGetDefaultModels2("C1", "COLUMN", configuration.text, models.text), 1);
    EXPECT_STREQ(configuration.text, c.configuration);
    EXPECT_EQ(std::string(models.text), c.models);
  }
}

// The block plays no part in the answer, so null is accepted for it. The list is tested only for
// being non-empty; its items are not compared with the model.
TEST_F(RuleTest, DefaultConfigModelsNeedAConfigurationModelAndAList) {
  EXPECT_EQ(MapGetDefaultConfigModels2("C1", "COLUMN", "DTW TOWER"), 1);
  EXPECT_EQ(MapGetDefaultConfigModels2(nullptr, "COLUMN", "DTW TOWER"), 1);
  EXPECT_EQ(MapGetDefaultConfigModels2("C1", "COLUMN", ""), 0);
  EXPECT_EQ(MapGetDefaultConfigModels2("C1", "COLUMN", nullptr), 0);
  EXPECT_EQ(MapGetDefaultConfigModels2("F1", "FLASH2", "DVT CYLINDER"), 0);
  EXPECT_EQ(MapGetDefaultConfigModels2("F1", nullptr, "DVT CYLINDER"), 0);
}

TEST_F(RuleTest, DefaultTableIsReleasedOnEveryPath) {
  // Needed for NEWMODEL, which would otherwise give nothing and never reach the fallback.
  host::SetSettingNumber("Settings\\Process", "MapUnsupportedModels", 1);
  ImportCase(CaseJson({BlockJson("B1", "CRUSHER")}));
  char configuration[256] = "";
  char models[2048] = "";
  // A default list, a rule, a configuration, a supported model without a
  // default, an empty default, the fallback.
  for (const char* model : {"FLASH2", "CRUSHER", "COLUMN", "MIXER", "EMPTYDEF", "NEWMODEL"}) {
    SCOPED_TRACE(model);
    // The result is ignored because it differs by model: MIXER and EMPTYDEF give 0, the others 1.
    MapGetDefaultModels2("B1", model, configuration, models);
    // Checked after every model, so a path that returned early and left the table loaded fails
    // under that model's name.
    EXPECT_EQ(_tv_ld_57("map"), 0);
  }
  // A caller's own load of the table is left as it was.
  ASSERT_NE(_tv_ld_31("map"), 0);
  EXPECT_EQ(MapGetDefaultModels2("B1", "FLASH2", configuration, models), 1);
  EXPECT_NE(_tv_ld_57("map"), 0);
  // Undoes the load this test took itself, after which the table must again be reported as not
  // loaded.
  _tv_ld_33("map");
  EXPECT_EQ(_tv_ld_57("map"), 0);
}

TEST_F(RuleTest, LongDefaultListIsCutAtAnItemBoundary) {
  // 300 items of 14 characters: 4499 characters, more than the model list holds.
  std::string list;
  // The doubled backslash puts the two characters \n into the JSON text, where they stand for a
  // newline; a raw line break is not allowed inside a JSON string.
  for (int i = 0; i < 300; ++i) list += (i ? "\\n" : "") + std::string("EVS RECTANGLE ");
  // The raw string needs its own delimiter because the object's name ends in a bracket followed by
  // a quote, which would close a plain one. BIGMODEL has no rule, so the long list reaches the
  // cuts unchanged: first to the slot text's 4096-character buffer, then to the model list's size.
  LoadRecords("map", R"j({"objects": [{"name": "Mapped Models (Source-TALVEK)", "attribute": "",
      "slots": {"BIGMODEL": ")j" +
                         list + R"("}}]})");
  char configuration[256] = "";
  // Twice the size of the model list, so that the upper half keeps its fill pattern and shows any
  // write past 2048 characters.
  Buffer<4096> models;
  EXPECT_EQ(MapGetDefaultModels2("B1", "BIGMODEL", configuration, models.text), 1);
  const std::string got(models.text);
  EXPECT_LT(got.size(), 2048u);
  // With a newline between items, n whole items take 15n - 1 characters, which leaves 14 when
  // divided by 15. The most that fit are 136 items, 2039 characters; 137 would need 2054.
  EXPECT_EQ(got.size() % 15, 14u) << "ends in a whole item";
  // Nothing written past the model list's capacity.
  EXPECT_EQ(std::string(models.text + 2048, 2048), std::string(Buffer<4096>().text + 2048, 2048));
}

}  // namespace
}  // namespace blockmap_testing
