// End-to-end tests of the blockmap command: the program is run as a user
// runs it, on the sample cases, and its output, exit status and the
// workspace it leaves are checked.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blockmap/shown_text.h"
#include "cli/test_runner.h"

namespace {

namespace fs = std::filesystem;

using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;

// Fixture for the tests that run the program. Each test works in root_, where the case files it
// writes can be passed to Run by bare name, and the workspace under test is "ws". State passes
// between commands through the files they leave, so the order of Run calls in a test matters.
class CliTest : public blockmap_cli_test::CommandTest {
 protected:
  // init + map of a sample case into workspace "ws"; fails the test on error.
  void InitAndMap(const std::string& example) {
    const RunResult init = Run({"init", "ws", "--case", Example(example)});
    // A failed ASSERT returns from this helper, not from the test that called it, so the caller
    // carries on with whatever workspace there is.
    ASSERT_EQ(init.status, 0) << init.err;
    const RunResult map = Run({"map", "ws"});
    ASSERT_EQ(map.status, 0) << map.err;
    // A sample case has to map without a word on stderr, even when the exit status is 0.
    EXPECT_EQ(map.err, "");
  }

  // `show --json` of workspace "ws", as block name -> block.
  std::map<std::string, nlohmann::json> Show() {
    const RunResult show = Run({"show", "ws", "--json"});
    // EXPECT is used because the ASSERT macros need a function returning void. If the command
    // fails and prints no JSON, the parse below throws and ends the test.
    EXPECT_EQ(show.status, 0) << show.err;
    std::map<std::string, nlohmann::json> blocks;
    const nlohmann::json shown = nlohmann::json::parse(show.out);
    for (const auto& b : shown.at("blocks")) {
      // Keying by name sorts the blocks and lets a later block replace an earlier one of exactly
      // the same name. A test that depends on the case's order has to read the "blocks" array
      // itself.
      blocks[b.at("name").get<std::string>()] = b;
    }
    return blocks;
  }

  // The component models of one block in the order show lists them, so comparisons with the result
  // check order as well as content. A block without equipment gives an empty list; a null block
  // makes at() throw.
  static std::vector<std::string> Models(const nlohmann::json& block) {
    std::vector<std::string> models;
    for (const auto& c : block.at("components")) models.push_back(c.at("model"));
    return models;
  }
};

// What the samples' block data select, rule by rule.
struct Expected {
  // One row of expectations. An empty models list means the block must appear in show but have no
  // component. The DWSIM tables leave example empty, because there the surrounding Sample names
  // the file.
  const char* example;
  const char* block;
  std::vector<std::string> models;
};

TEST_F(CliTest, SamplesShowEveryRule) {
  // Models are compared exactly, spaces included. The first part fills four characters: "EM  BALL
  // MILL" therefore has two spaces, "DVT CYLINDER" one and "DTURTURBOEXP" none. Rows of one
  // example stand together so that each sample is loaded once.
  const std::vector<Expected> cases = {
      {"gas_plant.json", "V-100", {"DVT CYLINDER"}},
      {"gas_plant.json", "K-100", {"DGC CENTRIF"}},
      {"gas_plant.json", "KT-100", {"DTURTURBOEXP"}},
      {"gas_plant.json", "E-100", {"DHE AIR COOLER"}},
      {"gas_plant.json", "E-101", {"DHE TEMA EXCH"}},
      {"gas_plant.json", "E-102", {"DRB U TUBE"}},
      {"gas_plant.json", "E-201", {"DRB KETTLE"}},
      {"gas_plant.json", "FV-100", {}},
      {"gas_plant.json",
       "T-100",
       {"DTW TRAYED", "DHE TEMA EXCH", "DHT HORIZ DRUM", "DCP CENTRIF", "DRB THERMOSIPH"}},
      {"gas_plant.json",
       "T-200",
       {"DDDTTRAYED", "DHE TEMA EXCH", "DHT HORIZ DRUM", "DCP CENTRIF", "DRB THERMOSIPH"}},
      {"gas_plant.json", "REFRIG", {}},
      {"solids_plant.json", "CR-101", {"ECR GYRATORY"}},
      {"solids_plant.json", "CR-102", {"ECR CONE"}},
      {"solids_plant.json", "CR-103", {"ECR REV HAMR"}},
      {"solids_plant.json", "CR-104", {"ECR JAW"}},
      {"solids_plant.json", "CR-201", {"EM  BALL MILL"}},
      {"solids_plant.json", "CR-202", {"EM  ROD MILL"}},
      {"solids_plant.json", "SC-101", {"EVS RECTANGLE"}},
      {"solids_plant.json", "R-301", {"DHE TEMA EXCH"}},
      {"solids_plant.json", "CF-301", {"ECT RECIP CONV"}},
      {"solids_plant.json", "CF-302", {"ECT DISK"}},
      {"solids_plant.json", "F-301", {"DF  ROTY DRUM"}},
      {"solids_plant.json", "F-302", {"DF  ROTY DISK"}},
      {"solids_plant.json", "D-401", {"ED  SPRAY"}},
      {"solids_plant.json", "D-402", {"ED  VAC TRAY"}},
      {"solids_plant.json", "D-403", {"ED  ATMOS TRAY"}},
      {"solids_plant.json", "BH-401", {"EDC PULSE SHKR"}},
      {"solids_plant.json", "BH-402", {"EDC CLOTH BAY"}},
      {"solids_plant.json", "DUST", {}},
  };
  // The example now in the workspace. It starts empty, which differs from every row's example, so
  // the first row loads its sample; after that a load happens only where the example changes, at
  // gas_plant.json and at solids_plant.json.
  std::string loaded;
  std::map<std::string, nlohmann::json> blocks;
  for (const Expected& c : cases) {
    if (loaded != c.example) {
      // init refuses a workspace that already exists, so the previous sample's has to go first.
      fs::remove_all(root_ / "ws");
      InitAndMap(c.example);
      blocks = Show();
      loaded = c.example;
    }
    // The count comes first because operator[] would add a null entry for an absent name, and
    // Models would then throw instead of the test reporting which block is absent.
    ASSERT_EQ(blocks.count(c.block), 1u) << c.block;
    EXPECT_EQ(Models(blocks[c.block]), c.models) << c.example << " " << c.block;
  }
}

// The DWSIM sample flowsheets (beside the checkout), the whole road:
// init reports what came in, map and show give the rules' equipment.
TEST_F(CliTest, DwsimSamplesMapByTheRules) {
  const fs::path samples = BLOCKMAP_DWSIM_SAMPLES_DIR;
  // The samples are not part of the checkout, so their absence skips the test rather than failing
  // it.
  if (!fs::is_directory(samples)) GTEST_SKIP() << "no DWSIM samples at " << samples;
  // What each distillation column of these samples must get, in this order. It ends in a kettle,
  // where the columns of gas_plant.json end in DRB THERMOSIPH.
  const std::vector<std::string> column = {"DTW TRAYED", "DHE TEMA EXCH", "DHT HORIZ DRUM",
                                           "DCP CENTRIF", "DRB KETTLE"};
  // One flowsheet file with what init must say about it and what its blocks must map to. The
  // reported texts are looked for anywhere in the output, so their order is not checked.
  struct Sample {
    const char* file;
    std::vector<const char*> reported;  // lines of init's report
    std::vector<Expected> blocks;
  };
  // The spaces before the arrows belong to the expected text, since the report lines the arrows up
  // behind the longest class name: Expander is followed by twelve spaces beside
  // DistillationColumn, but by four beside Compressor. Valves and mixers are listed with no models
  // to show that they come in as blocks and get no equipment.
  const std::vector<Sample> cases = {
      {"Natural_Gas_Processing_Unit.dwxmz",
       {"as a DWSIM flowsheet (zip):", "13 unit operations", "Expander            -> EXPANDER",
        "DistillationColumn  -> STAGECOL (STANDARD COLUMN)", "30 streams (18 material, 12 energy)"},
       {{"", "COMP-000", {"DGC CENTRIF"}},
        {"", "TURB-000", {"DTURTURBOEXP"}},
        {"", "AQ-000", {"DHE TEMA EXCH"}},
        {"", "RESF-000", {"DHE TEMA EXCH"}},
        {"", "SEP-001", {"DVT CYLINDER"}},
        {"", "BB-000", {"DCP CENTRIF"}},
        {"", "VALV-000", {}},
        {"", "DEMETHANIZER", column},
        {"", "DEETHANIZER", column},
        {"", "DEBUTANIZER", column}}},
      {"compression_and_expansion.dwxmz",
       {"4  Compressor  -> COMPR", "4  Expander    -> EXPANDER"},
       {{"", "COMP-01", {"DGC CENTRIF"}},
        {"", "COMP-04", {"DGC CENTRIF"}},
        {"", "EXP-01", {"DTURTURBOEXP"}},  // idle, but an expander all the same
        {"", "EXP-02", {"DTURTURBOEXP"}},
        {"", "EXP-04", {"DTURTURBOEXP"}}}},
      {"Vinyl_Cholride_Production.dwxmz",
       {"CapeOpenUO (ChemSep)  -> STAGECOL",
        "Left out (solver and control blocks, not "
        "equipment): 1 Recycle"},
       {{"", "VC Column", column},
        {"", "HCL Column", column},
        {"", "Pyrolysis Furnace", {"DAT REACTOR"}},
        {"", "Quench", {"DHE TEMA EXCH"}},
        {"", "Reactor Pump", {"DCP CENTRIF"}},
        {"", "Valve (3)", {}},
        {"", "Mix-1", {}}}},
  };
  for (const Sample& c : cases) {
    SCOPED_TRACE(c.file);
    // Each sample needs a fresh workspace, as init does not overwrite one.
    fs::remove_all(root_ / "ws");
    const RunResult init = Run({"init", "ws", "--case", (samples / c.file).string()});
    ASSERT_EQ(init.status, 0) << init.err;
    for (const char* line : c.reported) {
      EXPECT_NE(init.out.find(line), std::string::npos) << line << "\n" << init.out;
    }
    const RunResult map = Run({"map", "ws"});
    ASSERT_EQ(map.status, 0) << map.err;
    auto blocks = Show();
    for (const Expected& b : c.blocks) {
      ASSERT_EQ(blocks.count(b.block), 1u) << b.block;
      EXPECT_EQ(Models(blocks[b.block]), b.models) << b.block;
    }
    // Only one of the samples has this column. Testing for it first keeps operator[] from adding a
    // null entry for the others, on which at() would throw.
    if (blocks.count("VC Column") != 0) {
      EXPECT_EQ(blocks["VC Column"].at("configuration"), "STANDARD COLUMN");
    }
  }
}

// A small DWSIM document: unit operations with their graphic objects, the
// extra elements of each given as they stand.
struct DwsimUnit {
  // One unit for DwsimDocument. cls completes the unit's type name, tag is the name the block has
  // in the workspace, and sim is XML pasted unchanged into the unit's simulation object.
  const char* cls;
  const char* tag;
  std::string sim;
};

// Builds the smallest document the importer is given here. Each unit becomes two elements in
// separate sections, joined by a shared id: the class stands in the simulation object and the tag
// in the graphic object. Nothing is escaped, so a tag must not contain characters special to XML,
// such as & or <.
std::string DwsimDocument(const std::vector<DwsimUnit>& units) {
  std::string sims, graphics;
  int n = 0;
  for (const DwsimUnit& u : units) {
    // Ids count from ID-1 and differ from the tags, so a block that shows up under its tag proves
    // that the two halves were joined.
    const std::string id = "ID-" + std::to_string(++n);
    sims += std::string("<SimulationObject><Type>DWSIM.UnitOperations.UnitOperations.") + u.cls +
            "</Type><Name>" + id + "</Name>" + u.sim + "</SimulationObject>\n";
    graphics += "<GraphicObject><Name>" + id + "</Name><Tag>" + u.tag + "</Tag></GraphicObject>\n";
  }
  return "<DWSIM_Simulation_Data><SimulationObjects>\n" + sims +
         "</SimulationObjects><GraphicObjects>\n" + graphics +
         "</GraphicObjects></DWSIM_Simulation_Data>\n";
}

// A ChemSep column's persisted data: "CSUO", the input text's length
// (32 bits, little-endian), the text; in base64.
std::string ChemSepData(const std::string& condenser, const std::string& reboiler) {
  // The two settings are the only part that varies. With "None" for both, the text is 63 bytes
  // long.
  const std::string text = "[Operation]\n1 Condenser " + condenser + "\n1 Reboiler " + reboiler +
                           "\n20 Stages\n[Feeds]\n";
  std::string data = "CSUO";
  // Lowest byte first: a length of 63 is written as 3F 00 00 00. Together with the four letters
  // before it, this makes a header of eight bytes.
  for (int i = 0; i < 4; ++i) data += static_cast<char>((text.size() >> (8 * i)) & 0xFF);
  data += text;
  static const char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  // Base64 takes three bytes at a time and writes four characters of six bits each. The first
  // group, "CSU", becomes "Q1NV". A short last group leaves its absent bytes as zero bits.
  for (std::size_t i = 0; i < data.size(); i += 3) {
    // The cast to unsigned char matters for bytes from 0x80 up: where char is signed they would be
    // extended with one bits and spoil the whole group.
    unsigned bits = static_cast<unsigned char>(data[i]) << 16;
    if (i + 1 < data.size()) bits |= static_cast<unsigned char>(data[i + 1]) << 8;
    if (i + 2 < data.size()) bits |= static_cast<unsigned char>(data[i + 2]);
    for (std::size_t k = 0; k < 4; ++k) {
      // A group of n bytes yields n + 1 characters and is filled up with '='. With 71 bytes the
      // last group starts at 69: k = 0, 1 and 2 give positions up to 71 and write characters, k =
      // 3 gives 72 and writes one '='.
      out += i + k <= data.size() ? kAlphabet[(bits >> (18 - 6 * k)) & 0x3F] : '=';
    }
  }
  // The result goes into DwsimUnit::sim. The name element matters as well as the data, since
  // CapeOpenUO alone does not tell which program's unit it is; init reports these as "CapeOpenUO
  // (ChemSep)".
  return "<CAPEOPEN_Object_Info><Name>ChemSep</Name></CAPEOPEN_Object_Info><PersistedData>" + out +
         "</PersistedData>";
}

// Columns come in with the configuration of what they have, and get its
// equipment; an expander is an expander and a compressor a compressor,
// whatever their power. The whole road: init, map, show, explain.
TEST_F(CliTest, DwsimColumnsByKindAndMachinesByClass) {
  // The four lists are cut from one: refluxed is full without its last entry, stripper keeps the
  // first and the last, tower just the first.
  const std::vector<std::string> full = {"DTW TRAYED", "DHE TEMA EXCH", "DHT HORIZ DRUM",
                                         "DCP CENTRIF", "DRB KETTLE"};
  const std::vector<std::string> refluxed = {"DTW TRAYED", "DHE TEMA EXCH", "DHT HORIZ DRUM",
                                             "DCP CENTRIF"};
  const std::vector<std::string> stripper = {"DTW TRAYED", "DRB KETTLE"};
  const std::vector<std::string> tower = {"DTW TRAYED"};
  // A unit, the configuration show must give for it, and its equipment. An empty configuration
  // stands for a block that has none.
  struct Case {
    DwsimUnit unit;
    const char* configuration;
    std::vector<std::string> models;
  };
  // The rows also vary how a setting is written: "true" and "True" both count, both flags together
  // give a bare absorber, and a ChemSep condenser counts as present whatever product is named
  // after it. The expander and compressor rows change the sign of DeltaQ while the expected
  // equipment stays the same.
  const std::vector<Case> cases = {
      {{"DistillationColumn", "T-FULL", "<CondenserType>Total_Condenser</CondenserType>"},
       "STANDARD COLUMN",
       full},
      {{"DistillationColumn", "T-STRIP", "<ReboiledAbsorber>true</ReboiledAbsorber>"},
       "REBOILED STRIPPER",
       stripper},
      {{"DistillationColumn", "T-REFLUX", "<RefluxedAbsorber>True</RefluxedAbsorber>"},
       "REFLUXED ABSORBER",
       refluxed},
      {{"DistillationColumn", "T-BARE",
        "<ReboiledAbsorber>true</ReboiledAbsorber><RefluxedAbsorber>true</RefluxedAbsorber>"},
       "ABSORBER",
       tower},
      // An absorber writes a condenser type although it has no condenser.
      {{"AbsorptionColumn", "T-ABS",
        "<CondenserType>Total_Condenser</CondenserType><OperationMode>Absorber</OperationMode>"},
       "ABSORBER",
       tower},
      {{"ShortcutColumn", "T-SHORT", "<condtype>PartialCond</condtype>"},
       "COLUMN WITH CONDENSER",
       {"DTW TOWER", "DHE TEMA EXCH", "DHT HORIZ DRUM", "DCP CENTRIF", "DRB KETTLE"}},
      {{"CapeOpenUO", "CS-FULL", ChemSepData("Total (Liquid product)", "Partial")},
       "STANDARD COLUMN",
       full},
      {{"CapeOpenUO", "CS-STRIP", ChemSepData("None", "Partial")}, "REBOILED STRIPPER", stripper},
      {{"CapeOpenUO", "CS-REFLUX", ChemSepData("Partial (Vapour product)", "None")},
       "REFLUXED ABSORBER",
       refluxed},
      {{"CapeOpenUO", "CS-BARE", ChemSepData("None", "None")}, "ABSORBER", tower},
      {{"Expander", "X-IDLE", "<DeltaQ>0</DeltaQ>"}, "", {"DTURTURBOEXP"}},
      {{"Expander", "X-DELIVERS", "<DeltaQ>110.9</DeltaQ>"}, "", {"DTURTURBOEXP"}},
      {{"Expander", "X-TAKES", "<DeltaQ>-5</DeltaQ>"}, "", {"DTURTURBOEXP"}},
      {{"Compressor", "K-TAKES", "<DeltaQ>294.8</DeltaQ>"}, "", {"DGC CENTRIF"}},
      {{"Compressor", "K-DELIVERS", "<DeltaQ>-20</DeltaQ>"}, "", {"DGC CENTRIF"}},
  };
  std::vector<DwsimUnit> units;
  // All units go into one document, so a single init and map serve every row. The tags must
  // differ, because the results are looked up by them.
  for (const Case& c : cases) units.push_back(c.unit);
  // The stream is a temporary, closed at the end of this statement, so the file is complete before
  // init reads it.
  std::ofstream(root_ / "kinds.dwxml") << DwsimDocument(units);
  const RunResult init = Run({"init", "ws", "--case", "kinds.dwxml"});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("CapeOpenUO (ChemSep)  -> STAGECOL (REBOILED STRIPPER)"),
            std::string::npos)
      << init.out;
  const RunResult map = Run({"map", "ws"});
  ASSERT_EQ(map.status, 0) << map.err;
  auto blocks = Show();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.unit.tag);
    ASSERT_EQ(blocks.count(c.unit.tag), 1u);
    EXPECT_EQ(Models(blocks[c.unit.tag]), c.models);
    // value() returns the empty string when the key is absent, so rows without a configuration
    // accept an absent key as well as an empty one.
    EXPECT_EQ(blocks[c.unit.tag].value("configuration", ""), c.configuration);
  }
  // explain names the block's configuration as the reason.
  const RunResult explain = Run({"explain", "ws", "T-STRIP"});
  ASSERT_EQ(explain.status, 0) << explain.err;
  // The reason has to be traceable: explain must show the setting it read with its value, and
  // below it the conclusion drawn from that value.
  EXPECT_NE(explain.out.find("read:   T-STRIP \"CONFIGURATION\" = \"REBOILED STRIPPER\""),
            std::string::npos)
      << explain.out;
  EXPECT_NE(explain.out.find("configuration REBOILED STRIPPER: its equipment from the catalogue"),
            std::string::npos)
      << explain.out;
}

// A flowsheet saved in the 3.x layout comes in and maps like a newer one.
// Units the mapping has no equipment for say why, in the report, its JSON,
// show and export; the report ends with a warning naming the unsupported
// ones.
TEST_F(CliTest, UnmappedDwsimUnitsSayWhy) {
  // One unit for each outcome: mapped, left out as pipework, and two unsupported ones that reach
  // that status by different ways.
  std::ofstream(root_ / "odd.dwxml") << DwsimDocument({
      {"Pump", "P-1", ""},
      {"Valve", "V-1", ""},
      {"CustomUO", "DIGESTER", ""},    // a plugin unit the importer keeps as unsupported
      {"BiogasUpgrader", "UPG-1", ""},  // a class the importer does not know
  });
  ASSERT_EQ(Run({"init", "ws", "--case", "odd.dwxml"}).status, 0);
  const RunResult r = Run({"map", "ws", "--yes"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("V-1 (VALVE): not mapped (pipework: VALVE has no equipment"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("DIGESTER (CustomUO): not mapped (unsupported model: unsupported simulator "
                       "model CustomUO"),
            std::string::npos)
      << r.out;
  const std::string warning =
      "Warning: 2 blocks have an unsupported simulator model and got no equipment: DIGESTER, UPG-1";
  // The text before and after the warning fixes its place: it starts a line of its own, directly
  // after the line ending in "deleted."
  EXPECT_NE(r.out.find("deleted.\n" + warning + "\n"), std::string::npos) << r.out;

  // The same mapping is run again for its JSON form. Parsing the whole output also shows that
  // nothing but JSON is printed to stdout.
  const RunResult again = Run({"map", "ws", "--yes", "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  const nlohmann::json report = nlohmann::json::parse(again.out);
  // The names come in the order of the document. V-1 must be absent, since a block left out as
  // pipework is not an unsupported one.
  EXPECT_EQ(report.at("unsupported"), nlohmann::json({"DIGESTER", "UPG-1"}));
  EXPECT_EQ(report.at("warnings"), nlohmann::json({warning}));
  std::map<std::string, std::string> reported;
  // The map report calls a block's name "block", while show calls it "name".
  for (const auto& b : report.at("blocks")) reported[b.at("block")] = b.at("status");
  const std::map<std::string, std::string> statuses = {{"P-1", "mapped"},
                                                       {"V-1", "pipework"},
                                                       {"DIGESTER", "unsupported model"},
                                                       {"UPG-1", "unsupported model"}};
  // Comparing whole maps also fails on a block too many or too few.
  EXPECT_EQ(reported, statuses);
  auto shown = Show();
  for (const auto& [block, status] : statuses) {
    SCOPED_TRACE(block);
    EXPECT_EQ(shown[block].at("status"), status);
    // A reason is present exactly when the block is not mapped: for P-1 both sides are true, for
    // V-1 both are false.
    EXPECT_EQ(shown[block].at("reason").get<std::string>().empty(), status == "mapped");
  }
  const RunResult csv = Run({"export", "ws", "--format", "csv"});
  // The searched text begins with the comma before the status and runs into the quoted reason, so
  // it checks that the two columns are neighbours and in this order.
  EXPECT_NE(csv.out.find(",unsupported model,\"unsupported simulator model BiogasUpgrader"),
            std::string::npos)
      << csv.out;
  const RunResult table = Run({"show", "ws"});
  EXPECT_NE(table.out.find("(not mapped: unsupported model)"), std::string::npos) << table.out;
}

TEST_F(CliTest, DwsimOlderLayoutImportsAndMaps) {
  // This flowsheet comes from the test data directory, so unlike the DWSIM samples it is required
  // and the test has no skip.
  const fs::path older = fs::path(BLOCKMAP_TESTING_DWSIM_DIR) / "plant_3x.dwxml";
  const RunResult init = Run({"init", "ws", "--case", older.string()});
  ASSERT_EQ(init.status, 0) << init.err;
  EXPECT_NE(init.out.find("as a DWSIM 3.x flowsheet (XML):"), std::string::npos) << init.out;
  EXPECT_NE(init.out.find("6 streams (4 material, 2 energy)"), std::string::npos) << init.out;
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  auto blocks = Show();
  EXPECT_EQ(Models(blocks["P-101"]), std::vector<std::string>{"DCP CENTRIF"});
  EXPECT_EQ(Models(blocks["E-101"]), std::vector<std::string>{"DHE TEMA EXCH"});
  EXPECT_EQ(Models(blocks["V-101"]), std::vector<std::string>{"DVT CYLINDER"});
}

// reload takes DWSIM flowsheets through the same importer: the same file
// again changes no block; a bad one changes nothing.
TEST_F(CliTest, ReloadTakesDwsimFlowsheets) {
  const fs::path sample = fs::path(BLOCKMAP_DWSIM_SAMPLES_DIR) / "compression_and_expansion.dwxmz";
  if (!fs::exists(sample)) GTEST_SKIP() << "no DWSIM sample " << sample;
  ASSERT_EQ(Run({"init", "ws", "--case", sample.string()}).status, 0);
  // The block's proposal names the DWSIM class it came from.
  const RunResult explained = Run({"explain", "ws", "EXP-01", "--json"});
  ASSERT_EQ(explained.status, 0) << explained.err;
  // This runs before map, so the proposal and the class it came from must be available without any
  // mapping in the workspace.
  EXPECT_EQ(nlohmann::json::parse(explained.out).at("source_class"), "Expander");
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  const std::string before = Run({"show", "ws", "--json"}).out;
  const RunResult again = Run({"reload", "ws", "--case", sample.string()});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_NE(again.out.find("Blocks: 0 added, 0 removed, 0 renamed"), std::string::npos)
      << again.out;
  // Mapping again after the reload makes the next comparison cover the data the mapping reads: had
  // the reload altered any of it, the equipment could differ.
  ASSERT_EQ(Run({"map", "ws"}).status, 0);
  EXPECT_EQ(Run({"show", "ws", "--json"}).out, before);

  // Just the four bytes that open a zip entry: enough to be taken for an archive, with nothing
  // behind them to read.
  std::ofstream(root_ / "cut.dwxmz", std::ios::binary) << std::string("PK\x03\x04", 4);
  const RunResult bad = Run({"reload", "ws", "--case", "cut.dwxmz"});
  EXPECT_EQ(bad.status, 1);
  // rfind with position 0 can match only at the very start, so a result of 0 means that the
  // message begins with this text.
  EXPECT_EQ(bad.err.rfind("blockmap: cut.dwxmz: broken or truncated zip archive", 0), 0u)
      << bad.err;
  EXPECT_EQ(Run({"show", "ws", "--json"}).out, before);
}

TEST_F(CliTest, BadDwsimFileLeavesNoWorkspace) {
  // The explicit length keeps the zero bytes. Without it the string would end at the first of
  // them, after five bytes instead of eight.
  std::ofstream(root_ / "cut.dwxmz", std::ios::binary) << std::string("PK\x03\x04\x14\0\0\0", 8);
  std::ofstream(root_ / "bad.dwxml") << "<DWSIM_Simulation_Data><SimulationObjects>";
  std::ofstream(root_ / "plain.dwxmz") << "plain text";
  for (const char* file : {"cut.dwxmz", "bad.dwxml", "plain.dwxmz"}) {
    const RunResult r = Run({"init", "ws", "--case", file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_EQ(r.err.rfind(std::string("blockmap: ") + file + ": ", 0), 0u) << r.err;
    // Exactly one newline means a one-line message. This file's error tests count lines the same
    // way.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    // Checked for each file in turn, which also ensures that the next init does not fail merely
    // because a workspace is there.
    EXPECT_FALSE(fs::exists(root_ / "ws")) << file;
  }
}

TEST_F(CliTest, MapTwiceEqualsOnceAndDeleteAllLeavesNoComponent) {
  InitAndMap("gas_plant.json");
  const std::string once = Run({"show", "ws", "--json"}).out;
  // The mixed letter case is deliberate: a basis name matches in any case. The equal output below
  // also shows that this basis gives what map gives without the option.
  const RunResult again = Run({"map", "ws", "--basis", "default AND simulator DATA"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Run({"show", "ws", "--json"}).out, once);

  auto blocks = Show();
  EXPECT_EQ(blocks["T-100"].at("configuration"), "STANDARD COLUMN");
  for (const auto& c : blocks["T-100"].at("components")) {
    // A component's name starts with its model, padded with spaces to 14 characters. In "DTW
    // TRAYED    T-100-tower" the last non-blank of the first 14 is at index 9, giving 10, the
    // model's length; "DRB THERMOSIPH" fills all 14.
    EXPECT_EQ(c.at("name").get<std::string>().substr(0, 14).find_last_not_of(' ') + 1,
              c.at("model").get<std::string>().size());
  }

  const RunResult del = Run({"delete", "ws", "--all"});
  ASSERT_EQ(del.status, 0) << del.err;
  EXPECT_EQ(del.err, "");
  // The blocks themselves must still be listed after the deletion; only their components and the
  // mapped mark go.
  for (const auto& [name, block] : Show()) {
    EXPECT_TRUE(block.at("components").empty()) << name;
    EXPECT_EQ(block.at("mapped"), false) << name;
  }
}

TEST_F(CliTest, NamedBlocksAndHierarchies) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  // A hierarchy block stands for its members; names match in any case.
  const RunResult map = Run({"map", "ws", "k-100", "REFRIG"});
  ASSERT_EQ(map.status, 0) << map.err;
  auto blocks = Show();
  std::set<std::string> mapped;
  for (const auto& [name, block] : blocks) {
    if (block.at("mapped") == true) mapped.insert(name);
  }
  // REFRIG itself is not in the set, since the mappings belong to its members E-102 and K-200.
  // Comparing the whole set also shows that no unnamed block was mapped.
  EXPECT_EQ(mapped, (std::set<std::string>{"K-100", "E-102", "K-200"}));

  // Deleting a hierarchy deletes its members' mappings; others stay.
  const RunResult del = Run({"delete", "ws", "REFRIG"});
  ASSERT_EQ(del.status, 0) << del.err;
  blocks = Show();
  EXPECT_EQ(blocks["K-100"].at("mapped"), true);
  EXPECT_EQ(blocks["E-102"].at("mapped"), false);
  EXPECT_EQ(blocks["K-200"].at("mapped"), false);
}

TEST_F(CliTest, ErrorsNameWhatIsWrongAndChangeNothing) {
  InitAndMap("gas_plant.json");
  const std::string before = Run({"show", "ws", "--json"}).out;
  struct Case {
    std::vector<std::string> args;
    std::string message;  // part of the one line on stderr
  };
  // In the X-9 rows a valid name comes first. All names are checked before any work starts, so the
  // delete row must leave the mapping of K-100 in place. Each row needs at least two arguments,
  // because the failure message prints both.
  const std::vector<Case> cases = {
      {{"show", "nowhere"}, "blockmap: no workspace 'nowhere'"},
      {{"map", "nowhere"}, "blockmap: no workspace 'nowhere'"},
      {{"map", "ws", "K-100", "X-9"}, "blockmap: unknown block 'X-9' in workspace 'ws'"},
      {{"delete", "ws", "K-100", "X-9"}, "blockmap: unknown block 'X-9' in workspace 'ws'"},
      {{"delete", "ws"}, "blockmap: name the blocks"},
      {{"map", "ws", "--basis", "Newest"}, "blockmap: unknown basis 'Newest'"},
      {{"init", "ws", "--case", Example("gas_plant.json")}, "blockmap: 'ws' already exists"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_NE(r.status, 0) << c.args[0] << " " << c.args[1];
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // One comparison after all the rows is enough, as a change made by any of them would still show
  // here.
  EXPECT_EQ(Run({"show", "ws", "--json"}).out, before);
}

TEST_F(CliTest, BadCaseFileLeavesNoWorkspace) {
  // Three kinds of failure: well-formed JSON with a value of the wrong type, JSON that breaks off,
  // and a file that is not there.
  std::ofstream(root_ / "bad.json") << "{\"blocks\": [{\"name\": \"B1\", \"model\": 5}]}";
  std::ofstream(root_ / "broken.json") << "{\"blocks\": [";
  for (const char* file : {"bad.json", "broken.json", "missing.json"}) {
    const RunResult r = Run({"init", "ws", "--case", file});
    EXPECT_NE(r.status, 0) << file;
    EXPECT_EQ(r.err.rfind("blockmap: ", 0), 0u) << r.err;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    std::vector<std::string> left;
    // Listing the whole directory catches leftovers under any name, such as a half-built
    // workspace, not just "ws".
    for (const auto& entry : fs::directory_iterator(root_)) {
      left.push_back(entry.path().filename().string());
    }
    // A directory is read in no particular order, so the names are sorted to match the expected
    // list.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"bad.json", "broken.json", "stderr", "stdout"}))
        << file;
  }
}

// How a text from a case is shown: controls and the characters that show
// as nothing or turn the line around become escapes; letters stay.
TEST(ShownText, EscapesControlsFormatCharactersAndBadBytes) {
  // keep holds characters that pass through although they would otherwise be escaped: with "\n"
  // kept, the line break stays and the tab still becomes \x09.
  struct Case {
    std::string text, keep, shown;
  };
  const std::vector<Case> cases = {
      {"P-1 Kühler 冷却器 😀", "", "P-1 Kühler 冷却器 😀"},
      {"a\x01"
       "b\x7f",
       "", "a\\x01b\\x7f"},
      {"two\nlines\t", "\n", "two\nlines\\x09"},
      {"c1 \xC2\x85 \xC2\x9F", "", "c1 \\u0085 \\u009f"},
      {"\xE2\x80\xAE"
       "1-P",
       "", "\\u202e1-P"},
      {"\xE2\x80\xA8\xE2\x80\xA9", "", "\\u2028\\u2029"},
      {"\xEF\xBB\xBF"
       "x\xE2\x80\x8B"
       "y\xC2\xAD",
       "", "\\ufeffx\\u200by\\u00ad"},
      {"\xE2\x81\xA6"
       "iso\xE2\x81\xA9",
       "", "\\u2066iso\\u2069"},
      {"tag\xF3\xA0\x81\x81", "", "tag\\U000e0041"},
      {"bad \xFF \xC3 \xED\xA0\x80", "", "bad \\xff \\xc3 \\xed\\xa0\\x80"},
  };
  for (const Case& c : cases) EXPECT_EQ(blockmap::ShownText(c.text, c.keep), c.shown) << c.text;
}

// Block and display names with format and separator characters reach the
// terminal escaped in every report that prints them, and in messages;
// JSON keeps them exact, as does export --raw.
TEST_F(CliTest, NamesThatFoolTheEyeAreEscapedOnTheTerminalAndExactInJson) {
  struct Class {
    const char* what;
    std::string raw, shown;
  };
  const std::vector<Class> classes = {
      {"right-to-left override", "\xE2\x80\xAE", "\\u202e"},
      {"line separator", "\xE2\x80\xA8", "\\u2028"},
      {"byte-order mark", "\xEF\xBB\xBF", "\\ufeff"},
      {"zero-width space", "\xE2\x80\x8B", "\\u200b"},
  };
  nlohmann::json blocks = nlohmann::json::array();
  for (std::size_t i = 0; i < classes.size(); ++i) {
    // The index at the end keeps the names apart and ties block i to class i in the checks below.
    blocks.push_back({{"name", "P" + classes[i].raw + std::to_string(i)},
                      {"model", "PUMP"},
                      {"display_name", "Pump " + classes[i].raw}});
  }
  std::ofstream(root_ / "odd.json") << nlohmann::json{{"blocks", blocks}}.dump();
  ASSERT_EQ(Run({"init", "ws", "--case", "odd.json"}).status, 0);
  const RunResult map = Run({"map", "ws"});
  ASSERT_EQ(map.status, 0) << map.err;
  const RunResult show = Run({"show", "ws"});
  const RunResult csv = Run({"export", "ws", "--format", "csv"});
  const RunResult raw_csv = Run({"export", "ws", "--format", "csv", "--raw"});
  const nlohmann::json exported =
      nlohmann::json::parse(Run({"export", "ws", "--format", "json"}).out).at("rows");
  const nlohmann::json shown_json = nlohmann::json::parse(Run({"show", "ws", "--json"}).out);
  // Deleting comes last of these runs because show and the exports need the mappings. The explain
  // calls in the loop come later still and must work without them.
  const RunResult deleted = Run({"delete", "ws", "--all"});
  for (std::size_t i = 0; i < classes.size(); ++i) {
    const Class& c = classes[i];
    SCOPED_TRACE(c.what);
    const std::string name = "P" + c.raw + std::to_string(i);
    const std::string escaped = "P" + c.shown + std::to_string(i);
    const RunResult explain = Run({"explain", "ws", name});
    const RunResult unknown = Run({"explain", "ws", "Q" + c.raw});
    const std::vector<std::pair<const char*, std::string>> terminal = {
        {"map", map.out},         {"show", show.out},      {"export csv", csv.out},
        {"explain", explain.out}, {"delete", deleted.out}, {"message", unknown.err}};
    for (const auto& [where, text] : terminal) {
      // The raw bytes may not occur anywhere in the output, so one unescaped place fails even if
      // the name is escaped elsewhere in the same report.
      EXPECT_EQ(text.find(c.raw), std::string::npos) << where << ": " << text;
    }
    EXPECT_NE(map.out.find(escaped + " (PUMP):"), std::string::npos) << map.out;
    EXPECT_NE(show.out.find("Pump " + c.shown), std::string::npos) << show.out;
    EXPECT_NE(csv.out.find(escaped + ",Pump " + c.shown + ","), std::string::npos) << csv.out;
    EXPECT_NE(explain.out.find(escaped + " \"Pump " + c.shown + "\""), std::string::npos)
        << explain.out;
    EXPECT_NE(deleted.out.find(escaped + ": deleted 1 component"), std::string::npos);
    EXPECT_NE(unknown.err.find("'Q" + c.shown + "'"), std::string::npos) << unknown.err;
    // Machine-readable forms keep the name as it is.
    EXPECT_NE(raw_csv.out.find(name + ",Pump " + c.raw + ","), std::string::npos);
    // Row i belongs to block i because each of these pumps has a single component, as the deletion
    // report confirms, and the rows follow the case's order.
    EXPECT_EQ(exported.at(i).at("name"), name);
    EXPECT_EQ(exported.at(i).at("display_name"), "Pump " + c.raw);
    EXPECT_EQ(shown_json.at("blocks").at(i).at("name"), name);
  }
}

// A flowsheet name as long as its area's name allows maps; a longer one is
// refused by init, as a block name over 255 characters is.
TEST_F(CliTest, LongFlowsheetNamesMapOrAreRefusedAtInit) {
  // 246 is the longest name accepted. 250 and 255 are too long for a flowsheet, although a block
  // name may have up to 255 characters.
  for (const std::size_t length : {246, 250, 255}) {
    SCOPED_TRACE(length);
    std::ofstream(root_ / "long.json")
        << R"({"blocks": [{"name": "V-1", "model": "FLASH2", "flowsheet": ")"
        << std::string(length, 'F') << R"("}]})";
    fs::remove_all(root_ / "ws");
    const RunResult init = Run({"init", "ws", "--case", "long.json"});
    if (length > 246) {
      EXPECT_EQ(init.status, 1);
      // The message must lead to the spot: file, position in the JSON, the limit and the length
      // given.
      EXPECT_NE(init.err.find("long.json: blocks[0].flowsheet: a flowsheet name is at most 246 "
                              "characters long (" +
                              std::to_string(length) + " given)"),
                std::string::npos)
          << init.err;
      EXPECT_FALSE(fs::exists(root_ / "ws"));
      continue;
    }
    ASSERT_EQ(init.status, 0) << init.err;
    ASSERT_EQ(Run({"map", "ws"}).status, 0);
    const nlohmann::json shown = nlohmann::json::parse(Run({"show", "ws", "--json"}).out);
    // The longest accepted name has to survive mapping too, not just init: the block must end up
    // with its one component.
    EXPECT_EQ(shown.at("blocks").at(0).at("components").size(), 1u) << shown.dump();
  }
}

TEST_F(CliTest, DumpAndLoadRoundTripAndReportBadFiles) {
  ASSERT_EQ(Run({"load", Example("records.json"), "rec.rmq"}).status, 0);
  const RunResult dump = Run({"dump", "rec.rmq"});
  ASSERT_EQ(dump.status, 0) << dump.err;
  for (const char* text : {"Mapped Names (Source-TALVEK)", "DTW TRAYED    T-100-tower", "PSIA"}) {
    EXPECT_NE(dump.out.find(text), std::string::npos) << text;
  }

  // dump --json reads back into an equal file.
  const RunResult json = Run({"dump", "rec.rmq", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  std::ofstream(root_ / "again.json") << json.out;
  ASSERT_EQ(Run({"load", "again.json", "again.rmq"}).status, 0);
  // The two dumps are compared, not the record files, so the round trip must keep the content but
  // need not give identical bytes.
  EXPECT_EQ(Run({"dump", "again.rmq", "--json"}).out, json.out);

  // A slot name wider than the dump's name column is printed whole.
  const std::string long_slot(40, 'S');
  std::ofstream(root_ / "long.json")
      << "{\"objects\": [{\"name\": \"O\", \"slots\": {\"" << long_slot << "\": \"v\"}}]}";
  ASSERT_EQ(Run({"load", "long.json", "long.rmq"}).status, 0);
  EXPECT_NE(Run({"dump", "long.rmq"}).out.find(long_slot), std::string::npos);

  // Missing and damaged files: one line naming the file, exit 1, file untouched.
  std::ofstream(root_ / "damaged.rmq") << "not a record file";
  for (const char* file : {"missing.rmq", "damaged.rmq"}) {
    const RunResult r = Run({"dump", file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_NE(r.err.find(file), std::string::npos) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
  }
  // A file that dump cannot read must keep its bytes, and a missing one must not be created by the
  // attempt to open it.
  EXPECT_EQ(ReadFile(root_ / "damaged.rmq"), "not a record file");
  EXPECT_FALSE(fs::exists(root_ / "missing.rmq"));
}

TEST_F(CliTest, HelpOnEveryCommand) {
  for (const char* command :
       {"init", "map", "show", "delete", "reload", "dump", "export", "draw", "explain"}) {
    // There is no workspace in this test, and none is named, so --help has to be answered before a
    // command asks for its arguments.
    const RunResult r = Run({command, "--help"});
    EXPECT_EQ(r.status, 0) << command;
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
    EXPECT_NE(r.out.find("--help"), std::string::npos) << command;
  }
  const RunResult r = Run({"--help"});
  EXPECT_EQ(r.status, 0);
  for (const char* command : {"init", "map", "show", "delete"}) {
    EXPECT_NE(r.out.find(command), std::string::npos) << command;
  }
}

}  // namespace
