// The DWSIM flowsheet importer: the sample flowsheets spot-checked against
// their files, naming and mapping rules on small documents, the class
// table against the default-mapping table, and bad files refused whole.
#include "dwsim_import.h"

#include <gtest/gtest.h>
#include <zip.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/case_import.h"
#include "host/host_data.h"
#include "host/records.h"
#include "host/records_json.h"
#include "host/reload.h"
#include "testing/fixtures.h"

namespace {

namespace fs = std::filesystem;

// The directory is fixed at build time by a macro. ImportSample checks that it exists, so a
// machine without the sample flowsheets skips those tests instead of failing them.
const fs::path kSamples = BLOCKMAP_DWSIM_SAMPLES_DIR;

// Opened in binary so that zip bytes come back unchanged. A file that cannot be opened gives an
// empty string, not an error, so a test that depends on the file has to check for that itself.
std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The call's result is dropped, so an empty return does not tell an empty slot from an absent one.
// A test that needs the difference uses HasSlot, which looks at the result instead of the text.
std::string Text(const char* object, const char* slot) {
  char out[4096] = "";
  _tv_ld_10("proc", object, slot, out, "");
  return out;
}

bool HasSlot(const char* object, const char* slot) {
  char out[4096];
  return _tv_ld_10("proc", object, slot, out, "") != 0;
}

// A number of "proc" in the given units (NAN when absent or not convertible).
double Number(const char* object, const char* slot, const char* units) {
  double value = 0;
  // NAN compares false with every number, itself included, so an absent slot or a failed
  // conversion fails any EXPECT_EQ, EXPECT_NEAR, EXPECT_GT or EXPECT_LT. A fallback of 0 could
  // pass for a real reading.
  return ob_get_and_adjust("proc", object, slot, &value, units) ? value : NAN;
}

// Dumps the whole "proc" area as one JSON text. Tests take it before and after a refused import
// and compare the two strings, which catches a change to any record in the dump without naming the
// records.
std::string Proc() {
  std::string json, error;
  host::DumpRecordsJson("proc", &json, &error);
  return json;
}

// A small DWSIM document: each object is a simulation object with its
// graphic object (the same id); `sim` and `graphic` are extra elements.
struct Obj {
  std::string type;  // last part of the class name
  std::string id;
  std::string tag;
  std::string sim;
  std::string graphic;
};

// Fields go into the XML unescaped. Tests rely on this to pass entities such as "&amp;hot&#33;" in
// a tag and whole elements in `sim` and `graphic`, so a caller must supply well-formed text unless
// it wants a syntax error.
std::string Document(const std::vector<Obj>& objects) {
  std::string sims, graphics;
  for (const Obj& o : objects) {
    const std::string ns = o.type == "MaterialStream" ? "DWSIM.Thermodynamics.Streams."
                                                      : "DWSIM.UnitOperations.UnitOperations.";
    // The id is written here and again in the graphic object below. That shared <Name> is the only
    // link between an object's class and data on one side and its tag and connectors on the other.
    sims += "<SimulationObject><Type>" + ns + o.type + "</Type><Name>" + o.id + "</Name>" + o.sim +
            "</SimulationObject>\n";
    graphics += "<GraphicObject><Name>" + o.id + "</Name><Tag>" + o.tag + "</Tag>" + o.graphic +
                "</GraphicObject>\n";
  }
  return "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<DWSIM_Simulation_Data>\n"
         "<SimulationObjects>\n" +
         sims + "</SimulationObjects>\n<GraphicObjects>\n" + graphics +
         "</GraphicObjects>\n</DWSIM_Simulation_Data>\n";
}

// Writes IsAttached as "True", while Out writes "true" and "false". The naming test connects a
// pump through both, so the importer has to accept either letter case.
std::string In(const std::string& from) {
  return "<InputConnectors><Connector IsAttached=\"True\" ConnType=\"ConIn\" AttachedFromObjID=\"" +
         from + "\" AttachedFromConnIndex=\"0\" /></InputConnectors>";
}
// The position in `to` is the position of the outlet. An empty id writes an unattached connector
// that holds its place, so {"MAT-1", "", "MAT-2"} puts MAT-2 on the third outlet and not the
// second.
std::string Out(const std::vector<std::string>& to) {
  std::string c;
  for (const std::string& id : to) {
    c += id.empty() ? "<Connector IsAttached=\"false\" />"
                    : "<Connector IsAttached=\"true\" ConnType=\"ConOut\" AttachedToObjID=\"" + id +
                          "\" AttachedToConnIndex=\"0\" />";
  }
  return "<OutputConnectors>" + c + "</OutputConnectors>";
}
// The phase carries two <Properties> elements, the first with plain text only, and the pressure
// sits in the second. std::to_string writes six decimals, so 1e5 becomes 100000.000000.
std::string Pressure(double pa) {
  return "<Phases><Phase><ID>0</ID><Properties>text</Properties><Properties>"
         "<pressure>" +
         std::to_string(pa) + "</pressure></Properties></Phase></Phases>";
}

// A zip archive of the given entries, made with libzip in a temporary file.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& entries,
                bool encrypted = false) {
  // The process id keeps test processes running side by side from overwriting each other's
  // archive. One name per process is enough because each call removes its file before it returns.
  const fs::path path = fs::temp_directory_path() / ("dwsim_test_" + std::to_string(getpid()));
  int err = 0;
  // ZIP_TRUNCATE drops whatever an interrupted run may have left under this name; without it the
  // old entries would be kept in the new archive.
  zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  EXPECT_NE(archive, nullptr);
  // The EXPECT above does not stop the function, and ASSERT cannot be used in one that returns a
  // value, so this return keeps a null archive out of the libzip calls below.
  if (archive == nullptr) return "";
  for (const auto& [name, data] : entries) {
    // libzip reads the buffer only when the archive is closed, and the final 0 leaves ownership
    // with the caller. `entries` must therefore stay alive and unchanged until zip_close, which
    // holds because it belongs to the caller.
    zip_source_t* source = zip_source_buffer(archive, data.data(), data.size(), 0);
    const zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_OVERWRITE);
    EXPECT_GE(index, 0);
    if (encrypted) {
      EXPECT_EQ(zip_file_set_encryption(archive, static_cast<zip_uint64_t>(index),
                                        ZIP_EM_TRAD_PKWARE, "secret"),
                0);
    }
  }
  // The archive is written to disk here, compression and encryption included. Reading the file any
  // earlier would not give the finished zip.
  EXPECT_EQ(zip_close(archive), 0);
  std::string bytes = ReadFile(path);
  fs::remove(path);
  return bytes;
}

// The base class supplies scenario_dir_ and ImportCase, which the bad-file tests use to put a
// known case in place before they try to replace it.
class DwsimImportTest : public blockmap_testing::ScenarioTest {
 protected:
  // Imports a flowsheet; fails the test on an error.
  host::CaseImportSummary Import(const std::string& bytes, const std::string& name) {
    host::CaseImportSummary summary;
    std::string error;
    // EXPECT and not ASSERT, since the method returns a value. After a failed import the caller
    // goes on with the summary as it stands, so its own checks may fail as well; the first failure
    // carries the importer's message.
    EXPECT_TRUE(host::ImportCaseText(bytes, name, &error, &summary)) << error;
    return summary;
  }
  void ImportSample(const char* file) {
    // GTEST_SKIP returns from this method only, not from the test that called it. Every caller
    // must follow the call with `if (IsSkipped()) return;`, or its checks would run with nothing
    // imported.
    if (!fs::is_directory(kSamples)) GTEST_SKIP() << "no DWSIM samples at " << kSamples;
    host::CaseImportSummary summary;
    std::string error;
    ASSERT_TRUE(host::ImportCaseFile((kSamples / file).string(), &error, &summary)) << error;
    summary_ = summary;
  }
  // Set by ImportSample alone, and only after a successful import. Import hands its summary back
  // as a return value and leaves this one untouched.
  host::CaseImportSummary summary_;
};

TEST_F(DwsimImportTest, GasPlantExpanderCompressorAndColumns) {
  ImportSample("Natural_Gas_Processing_Unit.dwxmz");
  if (IsSkipped()) return;
  EXPECT_EQ(summary_.format, "DWSIM flowsheet (zip)");
  EXPECT_EQ(summary_.material_streams, 18);
  EXPECT_EQ(summary_.energy_streams, 12);
  // The list is one text with a newline between names, compared whole, so it pins the order as
  // well as the 13 names. Streams are not in it.
  EXPECT_EQ(Text("__SIMCASE__", "Blocks"),
            "AQ-000\nCOMP-000\nVALV-002\nBB-001\nBB-000\nDEBUTANIZER\nVALV-001\nDEETHANIZER\n"
            "VALV-000\nDEMETHANIZER\nRESF-000\nSEP-001\nTURB-000");

  // The expander delivers its power: negative, in kW; it expands the gas.
  EXPECT_EQ(Text("TURB-000", "ITEM MODEL"), "EXPANDER");
  // The slot holds DWSIM's own object id, not the tag. Reload matches blocks on it, so a change in
  // how it is stored would make known blocks look removed and added.
  EXPECT_EQ(Text("TURB-000", "__UNITOP_GUID"), "TURB-dd59bb46-6f6c-4649-a208-7745337dd9fd");
  EXPECT_NEAR(Number("TURB-000", "DRIVER POWER (SIM)", "KW"), -1071.01031709798, 1e-9);
  // The same stored power read in another unit: 1071.01 kW divided by 0.7457 kW per HP is 1436.25.
  // The tolerance is wide because the expected value is rounded to two decimals.
  EXPECT_NEAR(Number("TURB-000", "DRIVER POWER (SIM)", "HP"), -1436.25, 0.01);
  EXPECT_EQ(Text("TURB-000", "Inlet stream"), "PRODUCED GAS");
  EXPECT_EQ(Text("TURB-000", "Exit stream"), "MAT-005");
  EXPECT_EQ(Text("TURB-000", "__PORT__ENERGY STREAM"), "EN-000");
  EXPECT_NEAR(Number("PRODUCED GAS", "PRESSURE", "MPA"), 3.9235, 1e-4);

  // The compressor's exit pressure comes from its outlet stream, in its units.
  EXPECT_EQ(Text("COMP-000", "Exit stream"), "INDUSTRIAL METHANE");
  // The pressure is read from the stream that the line above names as the exit, not from a slot of
  // the compressor.
  EXPECT_NEAR(Number("INDUSTRIAL METHANE", "PRESSURE", "BAR"), 8.19887190354, 1e-9);
  EXPECT_NEAR(Number("COMP-000", "DRIVER POWER (SIM)", "KW"), 35.3438491190937, 1e-9);
  // Empty units ask for the number as stored, which suits a plain ratio or a count such as the
  // number of stages.
  EXPECT_DOUBLE_EQ(Number("COMP-000", "EFFICIENCY", ""), 0.7);

  // Columns: stages, condenser and reboiler; the Deethanizer is full reflux.
  EXPECT_EQ(Text("DEETHANIZER", "ITEM MODEL"), "STAGECOL");
  EXPECT_EQ(Number("DEETHANIZER", "NUMBER OF STAGES", ""), 12);
  EXPECT_EQ(Text("DEETHANIZER", "CONDENSER TYPE"), "FULL REFLUX");
  EXPECT_EQ(Text("DEMETHANIZER", "CONDENSER TYPE"), "TOTAL");
  EXPECT_EQ(Text("DEMETHANIZER", "REBOILER TYPE"), "PARTIAL");
  EXPECT_EQ(Number("DEMETHANIZER", "NUMBER OF STAGES", ""), 20);
  EXPECT_NEAR(Number("DEMETHANIZER", "REBOILER DUTY", "KW"), 12067.267483443, 1e-6);
  // Its reboiler stays a kettle: no reboiler vapour fraction is written.
  EXPECT_FALSE(HasSlot("DEMETHANIZER", "Reboiler exit vapor fraction"));

  EXPECT_EQ(Text("SEP-001", "ITEM MODEL"), "FLASH2");
  // Several streams on one side of a block share a slot, separated by newlines, so the comparison
  // also fixes their order.
  EXPECT_EQ(Text("SEP-001", "Exit stream"), "MAT-006\nMAT-007");
  // Reads one slot in two units and compares the readings, so it checks the offset in the
  // temperature conversion without depending on the sample's own value.
  EXPECT_NEAR(Number("MAT-008", "TEMPERATURE", "C"), Number("MAT-008", "TEMPERATURE", "K") - 273.15,
              1e-9);
  // The flowsheet takes the file's name without its directory and extension.
  EXPECT_EQ(Text("AQ-000", "__PARENT_FLOWSHEET__"), "Natural_Gas_Processing_Unit");
}

TEST_F(DwsimImportTest, CompressionAndExpansionIdleMachinesStayCompressors) {
  ImportSample("compression_and_expansion.dwxmz");
  if (IsSkipped()) return;
  // ASSERT, because the lines below index both entries. The summary has one row per DWSIM class
  // and not one per block: the four compressors share a row with a count of 4.
  ASSERT_EQ(summary_.unit_ops.size(), 2u);
  EXPECT_EQ(summary_.unit_ops[0].dwsim_class, "Compressor");
  EXPECT_EQ(summary_.unit_ops[0].count, 4);
  EXPECT_EQ(summary_.unit_ops[0].model, "COMPR");
  EXPECT_EQ(summary_.unit_ops[1].dwsim_class, "Expander");
  EXPECT_EQ(summary_.unit_ops[1].model, "EXPANDER");

  EXPECT_EQ(Text("COMP-02", "Exit stream"), "MSTR-04");
  EXPECT_NEAR(Number("MSTR-04", "PRESSURE", "ATM"), 10, 1e-9);
  EXPECT_NEAR(Number("EXP-02", "DRIVER POWER (SIM)", "KW"), -110.891375950355, 1e-9);
  // EXP-01 does nothing: its power (about zero) is stored with the sign flipped.
  EXPECT_GT(Number("EXP-01", "DRIVER POWER (SIM)", "KW"), 0);
  EXPECT_LT(Number("EXP-01", "DRIVER POWER (SIM)", "KW"), 1e-12);
}

TEST_F(DwsimImportTest, VinylChlorideDuplicateTagsChemSepColumnRecycleLeftOut) {
  ImportSample("Vinyl_Cholride_Production.dwxmz");
  if (IsSkipped()) return;
  // Three valves share the tag: the first keeps it, the others are
  // numbered; the tag stays their display name.
  for (const char* valve : {"Valve", "Valve (2)", "Valve (3)"}) {
    EXPECT_EQ(Text(valve, "ITEM MODEL"), "VALVE") << valve;
    EXPECT_EQ(Text(valve, "Display Name"), "Valve") << valve;
  }
  // The numbered names say nothing about which valve got which number, so the id pins it for the
  // second one.
  EXPECT_EQ(Text("Valve (2)", "__UNITOP_GUID"), "VALV-269a1fda-e0b0-4ecc-aa67-dfa35a435ef9");
  // A tag with a trailing blank: the name without it, the display name as tagged.
  EXPECT_EQ(Text("Quench", "ITEM MODEL"), "COOLER");
  EXPECT_EQ(Text("Quench", "Display Name"), "Quench ");

  // The ChemSep column's own input gives stages, condenser and reboiler.
  EXPECT_EQ(Text("VC Column", "ITEM MODEL"), "STAGECOL");
  EXPECT_EQ(Number("VC Column", "NUMBER OF STAGES", ""), 88);
  EXPECT_EQ(Text("VC Column", "CONDENSER TYPE"), "TOTAL");
  EXPECT_EQ(Text("VC Column", "REBOILER TYPE"), "PARTIAL");
  EXPECT_EQ(Number("HCL Column", "NUMBER OF STAGES", ""), 40);
  EXPECT_NEAR(Number("HCL Column", "PRESSURE", "BAR"), 12.159, 1e-9);
  EXPECT_EQ(Text("Mix-1", "Inlet stream"), "Ethylene 1\nChlorine 2");

  // The recycle block is a solver block: left out, its streams kept.
  EXPECT_EQ(_tv_ld_27("proc", "REC-042"), 0);
  EXPECT_NE(_tv_ld_27("proc", "Recycle"), 0);
  ASSERT_EQ(summary_.left_out.size(), 1u);
  // Here "Recycle" is the DWSIM class, paired with how many objects of it were left out, not the
  // stream of the same name checked above.
  EXPECT_EQ(summary_.left_out[0], (std::pair<std::string, int>{"Recycle", 1}));
  // Searches all rows, so the check does not depend on where the class stands in the summary.
  bool chemsep = false;
  for (const auto& u : summary_.unit_ops) {
    chemsep = chemsep || (u.dwsim_class == "CapeOpenUO (ChemSep)" && u.model == "STAGECOL");
  }
  EXPECT_TRUE(chemsep);
}

// A document in the 3.x layout: ids in "Nome" or "ComponentName" where
// "Name" is missing, phase values in "SPMProperties", older class names.
TEST_F(DwsimImportTest, TheOlderLayoutImportsAndSaysSo) {
  const std::string older = ReadFile(fs::path(BLOCKMAP_TESTING_DWSIM_DIR) / "plant_3x.dwxml");
  // This file belongs to the tests' own data, so an empty read is a failure and not a reason to
  // skip as with the samples.
  ASSERT_FALSE(older.empty());
  const host::CaseImportSummary summary = Import(older, "plant_3x.dwxml");
  EXPECT_EQ(summary.format, "DWSIM 3.x flowsheet (XML)");
  EXPECT_EQ(summary.material_streams, 4);
  EXPECT_EQ(summary.energy_streams, 2);
  EXPECT_EQ(Text("P-101", "ITEM MODEL"), "PUMP");
  EXPECT_EQ(Text("P-101", "__PORT__ENERGY STREAM"), "W-101");  // its id only in <Nome>
  EXPECT_EQ(Text("E-101", "__UNITOP_GUID"), "RESF-1");         // graphic's id only in <Nome>
  EXPECT_EQ(Text("E-101", "__PORT__ENERGY STREAM"), "Q-101");  // id only in <ComponentName>
  EXPECT_EQ(Text("E-101", "Exit stream"), "MAT-3");            // a blank tag: the id
  EXPECT_NEAR(Number("PUMPED", "PRESSURE", "PA"), 501325, 1e-6);
  EXPECT_NEAR(Number("FEED", "MASS FLOW", "KG/S"), 2.5, 1e-12);
  EXPECT_DOUBLE_EQ(Number("W-101", "ENERGY FLOW", "KW"), 1.2);

  // Without a saving version, the older element names alone tell the layout.
  std::string unversioned = older;
  // Cuts from the opening tag through the closing one. The 14 is the length of "</GeneralInfo>",
  // which find alone would leave behind because it returns where the tag starts.
  unversioned.erase(unversioned.find("<GeneralInfo>"),
                    unversioned.find("</GeneralInfo>") + 14 - unversioned.find("<GeneralInfo>"));
  EXPECT_EQ(Import(unversioned, "plant.dwxml").format, "DWSIM 3.x flowsheet (XML)");
  // The counterpart of the check above: Document writes no saving version either, yet its element
  // names are the current ones, so a missing version by itself must not be reported as 3.x.
  EXPECT_EQ(Import(Document({{"Pump", "BB-1", "P-1", "", ""}}), "new.dwxml").format,
            "DWSIM flowsheet (XML)");
}

TEST_F(DwsimImportTest, NamesAreUniqueWithoutRegardToCaseAndTheIdStandsInForABlankTag) {
  // Traced by id: BB-1 keeps "P-1". BB-2's "p-1" clashes with it, and " (2)" is taken by BB-3's
  // tag although BB-3 comes later, so BB-2 gets " (3)". MAT-1 also has the tag "P-1" and, with 2
  // and 3 in use, ends as "P-1 (4)". Every tag in the document thus has to be known before the
  // first number is given out.
  const std::string xml = Document({
      {"Pump", "BB-1", "P-1", "", In("MAT-1") + Out({"MAT-2"})},
      {"Pump", "BB-2", "p-1", "", ""},
      {"Pump", "BB-3", "P-1 (2)", "", ""},
      {"Pump", "BB-4", "   ", "", ""},
      {"MaterialStream", "MAT-1", "P-1", Pressure(1e5), ""},
      {"MaterialStream", "MAT-2", "&amp;hot&#33;", "", ""},
  });
  Import(xml, "plant.dwxml");
  EXPECT_EQ(Text("P-1", "__UNITOP_GUID"), "BB-1");
  EXPECT_EQ(Text("p-1 (3)", "__UNITOP_GUID"), "BB-2");  // "(2)" is another pump's tag
  EXPECT_EQ(Text("p-1 (3)", "Display Name"), "p-1");
  EXPECT_EQ(Text("P-1 (2)", "__UNITOP_GUID"), "BB-3");
  EXPECT_EQ(Text("BB-4", "ITEM MODEL"), "PUMP");
  EXPECT_EQ(Text("BB-4", "Display Name"), "(unnamed)");
  // Streams come after the blocks: the stream's tag is numbered.
  EXPECT_EQ(Text("P-1", "Inlet stream"), "P-1 (4)");
  // The tag was written as "&amp;hot&#33;": the predefined entity and the character reference are
  // both decoded before the name is made.
  EXPECT_EQ(Text("P-1", "Exit stream"), "&hot!");
  EXPECT_EQ(Text("P-1", "__PARENT_FLOWSHEET__"), "plant");
}

TEST_F(DwsimImportTest, ClassesBecomeModelsByTheTable) {
  // Each entry shows one rule. V-2 and V-3 differ only in their third outlet, T-1 and T-2 only in
  // the <RefluxedAbsorber> flag, and E-1 and E-2 in whether the calculation mode makes <Area> a
  // result or an input.
  const std::string xml = Document({
      {"Vessel", "SEP-2", "V-2", "", Out({"MAT-1", "", ""})},
      {"Vessel", "SEP-3", "V-3", "", Out({"MAT-1", "", "MAT-2"})},
      {"DistillationColumn", "DC-1", "T-1", "<RefluxedAbsorber>True</RefluxedAbsorber>", ""},
      {"DistillationColumn", "DC-2", "T-2", "", ""},
      {"HeatExchanger", "HX-1", "E-1",
       "<CalculationMode>CalcArea</CalculationMode><Area>48.5</Area><Q>1200</Q>", ""},
      {"HeatExchanger", "HX-2", "E-2",
       "<CalculationMode>CalcTempHotOut</CalculationMode><Area>10</Area>", ""},
      {"Pipe", "PIPE-1", "L-1", "", ""},
      {"UnitOp_Fancy", "X-1", "X-1", "", ""},
      {"Adjust", "ADJ-1", "ADJ-1", "", ""},
      {"GaugeOfSomeKind", "G-1", "G-1", "<ObjectClass>Indicators</ObjectClass>", ""},
      {"MaterialStream", "MAT-1", "S1", "", ""},
      {"MaterialStream", "MAT-2", "S2", "", ""},
  });
  const host::CaseImportSummary summary = Import(xml, "classes.dwxml");
  EXPECT_EQ(summary.format, "DWSIM flowsheet (XML)");
  EXPECT_EQ(Text("V-2", "ITEM MODEL"), "FLASH2");
  EXPECT_EQ(Text("V-3", "ITEM MODEL"), "FLASH3");  // heavy-liquid outlet attached
  // A column's configuration follows what it has.
  EXPECT_EQ(Text("T-1", "ITEM MODEL"), "STAGECOL");
  EXPECT_EQ(Text("T-1", "REBOILER TYPE"), "NONE");
  EXPECT_EQ(Text("T-1", "CONFIGURATION"), "REFLUXED ABSORBER");
  EXPECT_EQ(Text("T-2", "CONFIGURATION"), "STANDARD COLUMN");
  EXPECT_DOUBLE_EQ(Number("E-1", "AREA", "M2"), 48.5);  // computed
  EXPECT_FALSE(HasSlot("E-2", "AREA"));                 // an input: not the result
  // No counterpart: kept as blocks of unsupported models.
  EXPECT_EQ(Text("L-1", "ITEM MODEL"), "Pipe");
  EXPECT_EQ(Text("X-1", "ITEM MODEL"), "UnitOp_Fancy");
  EXPECT_EQ(_tv_ld_27("proc", "ADJ-1"), 0);
  // This class is unknown, like UnitOp_Fancy, yet it is left out where that one is kept as an
  // unsupported block. The difference is the <ObjectClass> of Indicators in its simulation object.
  EXPECT_EQ(_tv_ld_27("proc", "G-1"), 0);
  std::set<std::string> unsupported;
  for (const auto& u : summary.unit_ops) {
    if (!u.supported) unsupported.insert(u.dwsim_class);
  }
  // Collected into a set so that the order of the summary rows does not matter. The test also
  // fails if a class with a counterpart is reported as unsupported.
  EXPECT_EQ(unsupported, (std::set<std::string>{"Pipe", "UnitOp_Fancy"}));
  // One row each for Adjust and GaugeOfSomeKind. Classes kept as unsupported blocks are not
  // counted here.
  EXPECT_EQ(summary.left_out.size(), 2u);
}

TEST_F(DwsimImportTest, EntitiesAreNeverExpanded) {
  std::string xml = Document({{"Pump", "BB-1", "&big;", "", ""}});
  // A DOCTYPE has to stand between the XML declaration and the root element, hence the insertion
  // point. The document declares an internal and an external entity, and the pump's tag refers to
  // the internal one.
  xml.insert(xml.find("<DWSIM_Simulation_Data>"),
             "<!DOCTYPE d [<!ENTITY big \"EXPANDED\"><!ENTITY ext SYSTEM \"/etc/passwd\">]>\n");
  Import(xml, "entities.dwxml");
  // The reference stays in the name as the literal text "&big;". Only the predefined entities and
  // character references are decoded, as the naming test shows with "&hot!".
  EXPECT_EQ(Text("&big;", "ITEM MODEL"), "PUMP");
}

// A reload takes a newer DWSIM file through the same importer: blocks
// match by DWSIM's id, so a renamed tag is the same block.
TEST_F(DwsimImportTest, ReloadMatchesBlocksByTheirId) {
  Import(Document({{"Pump", "BB-1", "P-1", "", ""}, {"Pump", "BB-2", "P-2", "", ""}}),
         "plant.dwxml");
  host::ReloadReport report;
  std::string error;
  // Against the case imported above, BB-1 is present under a new tag, BB-2 is gone and RESF-3 is
  // new, which gives one rename, one removal and one addition in the report.
  ASSERT_TRUE(host::ReloadCaseText(
      Document({{"Pump", "BB-1", "P-100", "", ""}, {"Cooler", "RESF-3", "E-3", "", ""}}),
      "plant.dwxml", &report, &error))
      << error;
  EXPECT_EQ(report.renamed, (std::vector<std::pair<std::string, std::string>>{{"P-1", "P-100"}}));
  EXPECT_EQ(report.removed, std::vector<std::string>{"P-2"});
  EXPECT_EQ(report.added, std::vector<std::string>{"E-3"});
  EXPECT_EQ(Text("P-100", "__UNITOP_GUID"), "BB-1");
}

// Every model the class table names is one the default-mapping table
// knows, except those it marks unsupported, which it must not know; every
// configuration it gives a column kind is one the catalogue offers that
// model.
TEST(DwsimModelTable, ModelsAreKnownToTheDefaultMappingTable) {
  const fs::path data = host::DefaultDataDirectory();
  const auto map = nlohmann::json::parse(ReadFile(data / "map.json"));
  std::set<std::string> known;
  // Gathers the slot names of every object in the file, so a model counts as known whichever
  // object lists it.
  for (const auto& object : map.at("objects")) {
    for (const auto& [model, value] : object.at("slots").items()) known.insert(model);
  }
  std::map<std::string, std::set<std::string>> offered;  // model -> configurations
  const auto catalogue = nlohmann::json::parse(ReadFile(data / "MAP_CFG.json"));
  for (const auto& object : catalogue.at("objects")) {
    if (object.at("name") != "Configurations") continue;
    for (const auto& [model, names] : object.at("slots").items()) {
      for (const auto& name : names) offered[model].insert(name.get<std::string>());
    }
  }
  const std::set<std::string> kinds = {"condenser and reboiler", "reboiler only", "condenser only",
                                       "neither"};
  // An entry is either a bare string, which names a supported model and carries nothing else, or
  // an object with "model" and optional keys. `where` only labels the failure message.
  auto check = [&](const std::string& where, const nlohmann::json& entry) {
    const std::string model =
        entry.is_string() ? entry.get<std::string>() : entry.at("model").get<std::string>();
    if (!entry.is_object()) {
      EXPECT_EQ(known.count(model), 1u) << where;
      return;
    }
    // The check works both ways: a model marked unsupported that the mapping table does know fails
    // too, so a stale mark is noticed once the model is added there.
    EXPECT_EQ(known.count(model), entry.value("unsupported", false) ? 0u : 1u)
        << where << ": " << model;
    if (entry.contains("three phase")) EXPECT_EQ(known.count(entry["three phase"]), 1u) << where;
    // Kept in a named variable because items() only refers to the JSON it is called on. Called
    // directly on the temporary that value() returns, it could leave the loop running over a
    // destroyed object.
    const nlohmann::json configurations = entry.value("configurations", nlohmann::json::object());
    for (const auto& [kind, configuration] : configurations.items()) {
      EXPECT_EQ(kinds.count(kind), 1u) << where << ": " << kind;
      // For a model with no entry in the catalogue, operator[] adds an empty set, so the count is
      // 0 and the check fails with its label instead of throwing.
      EXPECT_EQ(offered[model].count(configuration), 1u) << where << ": " << configuration;
    }
  };
  const auto table = nlohmann::json::parse(ReadFile(data / "dwsim_models.json"));
  // Without this, an empty table would pass, since the loop below would have nothing to check.
  ASSERT_FALSE(table.at("unit operations").empty());
  for (const auto& [cls, entry] : table.at("unit operations").items()) {
    check(cls, entry);
    const nlohmann::json units = entry.value("units", nlohmann::json::object());
    for (const auto& [unit, unit_entry] : units.items()) {
      check(cls + " " + unit, unit_entry);
    }
  }
}

// docs/dwsim-classes.md: every row says what the data give the class
// (model, configuration, default equipment), and every class and variant
// of the type mapping file has its row.
TEST(DwsimClassTable, TheDocumentedTableIsTheData) {
  const fs::path data = host::DefaultDataDirectory();
  const auto map = nlohmann::json::parse(ReadFile(data / "map.json"));
  const auto catalogue = nlohmann::json::parse(ReadFile(data / "MAP_CFG.json"));
  const auto table = nlohmann::json::parse(ReadFile(data / "dwsim_models.json"));
  // Returns the slots of the object with that name, or an empty JSON object when there is none.
  // Callers then decide: value() falls back to a default, while at() throws and fails the test.
  auto object = [](const nlohmann::json& file, const std::string& name) {
    for (const auto& o : file.at("objects")) {
      if (o.at("name") == name) return o.at("slots");
    }
    return nlohmann::json::object();
  };
  const nlohmann::json defaults = object(map, "Mapped Models (Source-TALVEK)");
  const nlohmann::json mappings = object(catalogue, "Configurations Default Mapping");
  // Without a configuration, the codes are the model's default list. With one, they take two
  // steps: the configuration's "Equipment" gives names, and the object that `mappings` assigns to
  // the model turns each name into a code.
  auto equipment = [&](const std::string& model, const std::string& configuration) {
    std::vector<std::string> codes;
    if (configuration.empty()) {
      const nlohmann::json list = defaults.value(model, nlohmann::json::array());
      for (const auto& code : list) codes.push_back(code);
    } else {
      const nlohmann::json codes_of = object(catalogue, mappings.value(model, ""));
      const nlohmann::json names = object(catalogue, configuration).at("Equipment");
      for (const auto& name : names) codes.push_back(codes_of.at(name.get<std::string>()));
    }
    std::string text;
    for (const std::string& code : codes) text += (text.empty() ? "" : ", ") + code;
    return text.empty() ? std::string("none") : text;
  };

  // (class, variant) -> model | configuration | equipment, from the data.
  std::map<std::pair<std::string, std::string>, std::string> expected;
  auto add = [&](const std::string& cls, const std::string& prefix, const nlohmann::json& entry,
                 bool unsupported) {
    const std::string model =
        entry.is_string() ? entry.get<std::string>() : entry.at("model").get<std::string>();
    const nlohmann::json kinds = entry.is_object()
                                     ? entry.value("configurations", nlohmann::json::object())
                                     : nlohmann::json::object();
    if (kinds.empty()) {
      // The two spaces between the bars stand for an empty configuration. A documented row whose
      // configuration cell is blank is joined to the same text below, so the spacing must stay
      // equal on both sides.
      expected[{cls, prefix}] =
          model + " |  | " + (unsupported ? "not mapped" : equipment(model, ""));
    }
    for (const auto& [kind, configuration] : kinds.items()) {
      // The variant is the kind alone or follows a prefix: "reboiler only" with no prefix, "three
      // phase, reboiler only" with one. The second column of the document has to use the same
      // wording.
      expected[{cls, prefix.empty() ? kind : prefix + ", " + kind}] =
          model + " | " + configuration.get<std::string>() + " | " +
          equipment(model, configuration);
    }
  };
  for (const auto& [cls, entry] : table.at("unit operations").items()) {
    add(cls, "", entry, entry.value("unsupported", false));
    if (entry.contains("three phase")) add(cls, "three phase", entry["three phase"], false);
    const nlohmann::json units = entry.value("units", nlohmann::json::object());
    for (const auto& [unit, unit_entry] : units.items()) add(cls, unit, unit_entry, false);
  }

  std::map<std::pair<std::string, std::string>, std::string> documented;
  std::istringstream doc(ReadFile(fs::path(BLOCKMAP_DOCS_DIR) / "dwsim-classes.md"));
  std::string line;
  bool in_table = false;
  while (std::getline(doc, line)) {
    if (line.rfind("| DWSIM class |", 0) == 0) {
      in_table = true;
      continue;
    }
    // Skips everything before the table's heading row, and the rule of dashes under it. The next
    // line ends the scan at the first line that is not a row, so later tables in the document are
    // not read.
    if (!in_table || line.rfind("|---", 0) == 0) continue;
    if (line.empty() || line[0] != '|') break;
    std::vector<std::string> cells;
    // Starts after the row's opening bar. Each cell ends at the next bar, so a row needs a closing
    // bar for its last cell to be counted.
    std::size_t start = 1;
    for (std::size_t bar = line.find('|', start); bar != std::string::npos;
         bar = line.find('|', start)) {
      std::string cell = line.substr(start, bar - start);
      // On a cell of blanks alone, find_first_not_of gives npos and the whole text is erased. The
      // next line then computes npos + 1, which wraps to 0, and erases from 0 in an empty string,
      // so the cell ends up empty.
      cell.erase(0, cell.find_first_not_of(' '));
      cell.erase(cell.find_last_not_of(' ') + 1);
      cells.push_back(cell);
      start = bar + 1;
    }
    ASSERT_EQ(cells.size(), 6u) << line;
    // The document sets the codes in backticks and the data do not, so they are removed before the
    // comparison.
    std::string codes;
    for (char ch : cells[4]) {
      if (ch != '`') codes += ch;
    }
    // emplace refuses a key it already holds, which reveals a repeated row; plain assignment would
    // let the later row hide the earlier one.
    EXPECT_TRUE(documented
                    .emplace(std::make_pair(cells[0], cells[1]),
                             cells[2] + " | " + cells[3] + " | " + codes)
                    .second)
        << "two rows for " << cells[0] << " " << cells[1];
    EXPECT_FALSE(cells[5].empty()) << line << ": no reason given";
  }
  // Comparing whole maps catches a class without a row, a row without a class and a row whose
  // contents have gone out of date.
  EXPECT_EQ(documented, expected);
}

// Bad files: one line naming the file and what is wrong; the case
// imported before stays as it was.
TEST_F(DwsimImportTest, BadFilesAreRefusedWholeWithTheirMessage) {
  const std::string good = Document({{"Pump", "BB-1", "P-1", "", ""}});
  ImportCase(R"({"blocks": [{"name": "KEEP", "model": "PUMP"}]})");
  // The state that each refused import must leave behind, taken while KEEP is the only block.
  const std::string before = Proc();

  // The second entry is not a simulation document, so the importer has to pick the right one by
  // itself. The same archive is used cut in half as a bad file and intact at the end.
  const std::string zipped = Zip({{"flowsheet.xml", good}, {"files.db", "LiteDB"}});
  std::string broken_xml = good;
  // Both tags are six characters long, so nothing moves. The bad closing tag starts after
  // "<GraphicObject><Name>BB-1</Name><Tag>P-1", which is 40 characters, and its name begins two
  // further on: the column 43 in the expected message.
  broken_xml.replace(broken_xml.find("</Tag>"), 6, "</Tga>");
  std::string control_tag = good;
  // The first "P-1" in the document is the one inside <Tag>, since the id is BB-1. The literal is
  // split after \x01 because a hex escape takes as many digits as follow it, so the 1 would
  // otherwise be read into it.
  control_tag.replace(control_tag.find("P-1"), 3,
                      "P\x01"
                      "1");
  std::string c1_tag = good;
  c1_tag.replace(c1_tag.find("P-1"), 3,
                 "P\xC2\x85"
                 "1");
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
    const char* message;
  };
  const std::vector<Case> cases = {
      {"truncated zip", zipped.substr(0, zipped.size() / 2), "cut.dwxmz",
       "cut.dwxmz: broken or truncated zip archive"},
      {"no document", Zip({{"files.db", "LiteDB"}}), "nodoc.dwxmz",
       "nodoc.dwxmz: the zip archive holds no simulation document"},
      {"encrypted", Zip({{"flowsheet.xml", good}}, true), "secret.dwxmz",
       "secret.dwxmz: the zip archive is password-protected"},
      {"syntax", broken_xml, "broken.dwxml",
       "broken.dwxml: line 7, column 43: XML syntax error: Start-end tags mismatch"},
      {"not DWSIM", "<?xml version=\"1.0\"?><html/>", "page.dwxml",
       "page.dwxml: not a DWSIM flowsheet: the document's root element is <html>"},
      {"no objects", "<DWSIM_Simulation_Data/>", "empty.dwxml",
       "empty.dwxml: no simulation objects"},
      {"neither", "just text", "text.dwxmz", "text.dwxmz: not a DWSIM flowsheet"},
      {"object without type",
       "<DWSIM_Simulation_Data><SimulationObjects><SimulationObject><Name>X</Name>"
       "</SimulationObject></SimulationObjects><GraphicObjects/></DWSIM_Simulation_Data>",
       "odd.dwxml", "odd.dwxml: simulation object 1 has no <Type>"},
      {"no graphic object",
       "<DWSIM_Simulation_Data><SimulationObjects><SimulationObject><Type>a.Pump</Type>"
       "<Name>X</Name></SimulationObject></SimulationObjects><GraphicObjects/>"
       "</DWSIM_Simulation_Data>",
       "nographic.dwxml", "nographic.dwxml: Pump X has no graphic object"},
      {"control character", control_tag, "tag.dwxml",
       "tag.dwxml: Pump \"P\\x011\" (BB-1): the tag holds control characters"},
      {"C1 control character", c1_tag, "tag.dwxml",
       "tag.dwxml: Pump \"P\\u00851\" (BB-1): the tag holds control characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string error;
    EXPECT_FALSE(host::ImportCaseText(c.bytes, c.name, &error));
    // rfind with position 0 can match only at the start, so this tests a prefix: the message may
    // go on with further detail after the expected text.
    EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
    // Checked after each bad file and not just once at the end, so the trace names the case that
    // changed something.
    EXPECT_EQ(Proc(), before);
  }

  // The inflated size is capped before the document is read.
  std::string xml, error;
  // The 4096 blanks plus the document inflate to more than the 4096-byte cap below, while the zip
  // itself is much smaller. The cap must therefore be applied to the inflated size.
  const std::string big = Zip({{"big.xml", std::string(4096, ' ') + good}});
  EXPECT_FALSE(host::dwsim::ReadDocument(big, 4096, &xml, &error));
  EXPECT_EQ(error.rfind("the simulation document \"big.xml\" inflates to", 0), 0u) << error;
  EXPECT_TRUE(host::dwsim::ReadDocument(big, 1 << 20, &xml, &error)) << error;
  // The cap holds for a bare XML file too, where nothing is inflated: the document is longer than
  // 64 bytes.
  EXPECT_FALSE(host::dwsim::ReadDocument(good, 64, &xml, &error));

  // Entry names are never paths to write: the document is read in memory.
  const fs::path outside = fs::path(scenario_dir_).parent_path() / "escape.xml";
  EXPECT_TRUE(host::ImportCaseText(Zip({{"../escape.xml", good}, {"/tmp/x.db", ""}}), "names.dwxmz",
                                   &error))
      << error;
  EXPECT_FALSE(fs::exists(outside));

  // The good zip imports.
  EXPECT_TRUE(host::ImportCaseText(zipped, "good.dwxmz", &error)) << error;
  EXPECT_EQ(Text("P-1", "ITEM MODEL"), "PUMP");
}

// Documents well inside the inflate cap whose parse would take many times
// their size (millions of tiny elements or attributes) stop at the parse's
// memory limit with one line, and the case imported before stays; a
// flowsheet of ordinary shape is not affected by a low limit.
TEST_F(DwsimImportTest, DocumentsOfMillionsOfTinyElementsAreRefused) {
  ImportCase(R"({"blocks": [{"name": "KEEP", "model": "PUMP"}]})");
  const std::string before = Proc();
  // Reserves the full length first, so the text of millions of items is built without repeated
  // reallocation.
  const auto repeated = [](const std::string& head, const std::string& item, int times,
                           const std::string& tail) {
    std::string text = head;
    text.reserve(head.size() + item.size() * static_cast<std::size_t>(times) + tail.size());
    for (int i = 0; i < times; ++i) text += item;
    return text + tail;
  };
  // 24 MB of "<a/>", some 400 MB once parsed: a zip of a few hundred KB.
  const std::string elements = Zip({{"bomb.xml", repeated("<DWSIM_Simulation_Data>", "<a/>",
                                                          6'000'000, "</DWSIM_Simulation_Data>")}});
  // Shows that the archive is under 1 MiB although it holds 24 MB of text (6,000,000 times 4
  // bytes). That text is also far below kMaxDocumentBytes, so only the limit on parsed memory can
  // refuse it.
  ASSERT_LT(elements.size(), std::size_t{1} << 20);
  // 100,000 attributes of 5 bytes are about 500 KB, less than the 1 MiB limit this case runs with.
  // The refusal must therefore come from what the parsed attributes take, not from the length of
  // the text.
  const std::string attributes = repeated("<DWSIM_Simulation_Data", " a=\"\"", 100'000, "/>");
  const std::string good = Document({{"Pump", "BB-1", "P-1", "", ""}});
  constexpr std::size_t kLow = std::size_t{1} << 20;
  const std::string refused =
      "the simulation document holds too many elements: parsed, they would take more than ";
  struct Case {
    const char* what;
    std::string bytes;
    const char* name;
    std::size_t max_parsed_bytes;
    std::string message;  // "" when it imports
  };
  const std::vector<Case> cases = {
      {"elements, zipped", elements, "bomb.dwxmz", host::dwsim::kMaxParsedBytes,
       "bomb.dwxmz: " + refused + "256 MB of memory, the limit"},
      {"attributes", attributes, "attributes.dwxml", kLow,
       "attributes.dwxml: " + refused + "1 MB of memory, the limit"},
      {"an ordinary flowsheet", good, "good.dwxml", kLow, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::dwsim::Options options;
    options.max_parsed_bytes = c.max_parsed_bytes;
    std::string json, error;
    // ToCaseJson is called directly because ImportCaseText takes no options. The null summary
    // shows that a caller may do without one.
    const bool ok = host::dwsim::ToCaseJson(c.bytes, c.name, options, &json, nullptr, &error);
    EXPECT_EQ(ok, c.message.empty()) << error;
    // Compared in full, unlike the bad-file messages, so the limit in the text is checked too: 256
    // << 20 bytes reads as 256 MB and 1 << 20 as 1 MB. On success the error has to stay empty.
    EXPECT_EQ(error, c.message);
  }
  std::string error;
  // The same archive through the public entry point, which shows that the limit applies there
  // without options being passed and that the earlier case is kept.
  EXPECT_FALSE(host::ImportCaseText(elements, "bomb.dwxmz", &error));
  EXPECT_EQ(error.rfind("bomb.dwxmz: " + refused, 0), 0u) << error;
  EXPECT_EQ(Proc(), before);
}

// A file name too long for a flowsheet's area does not name the flowsheet.
TEST_F(DwsimImportTest, AFileNameTooLongForAnAreaGivesTheGenericFlowsheet) {
  const std::string xml = Document({{"Pump", "BB-1", "P-1", "", ""}});
  // The import still succeeds and only the flowsheet's name falls back: 250 characters are too
  // many, while the 246 tried next are kept in full. The lengths in between are not tested.
  Import(xml, std::string(250, 'f') + ".dwxml");
  EXPECT_EQ(Text("P-1", "__PARENT_FLOWSHEET__"), "DWSIM flowsheet");
  Import(xml, std::string(246, 'f') + ".dwxml");
  EXPECT_EQ(Text("P-1", "__PARENT_FLOWSHEET__"), std::string(246, 'f'));
}

}  // namespace
