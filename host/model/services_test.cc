// The host's services as the module relies on them: component names, last
// suffixes, premap records, dialog handlers, settings, display names, the
// status window, text utilities and the host's data.
#include "host/services.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "blockmap/text.h"
#include "host/host_data.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/settings.h"
#include "host/simcase.h"
#include "testing/fixtures.h"

namespace {

using blockmap_testing::kProject;
using blockmap_testing::kScenario;

class ServicesTest : public blockmap_testing::ScenarioTest {
 protected:
  std::string Text(const std::string& type, const char* object, const char* slot) {
    char out[1024];
    _tv_ld_10(type.c_str(), object, slot, out, "");
    return out;
  }
  std::vector<std::string> Slots(const std::string& type, const char* object) {
    CtvGenericObject handle(0, type.c_str(), object, 0);
    CStrList names;
    handle.GetSlots(names);
    return names.Items();
  }
};

// ---- Component names ---------------------------------------------------------------

TEST_F(ServicesTest, NewComponentNamesTakeTheSmallestFreeNumber) {
  for (const char* taken : {"DHE TEMA EXCH E-1", "DHE TEMA EXCH E-1_2", "DHE TEMA EXCH E-1_4"}) {
    _tv_ld_20("proj", taken, "");
  }
  struct Case {
    const char* proposed;
    const char* expected;
  } cases[] = {
      {"DCP CENTRIF   P-1", "DCP CENTRIF   P-1"},  // free: unchanged
      {"DHE TEMA EXCH E-1", "DHE TEMA EXCH E-1_3"},
      {"dhe tema exch e-1", "dhe tema exch e-1_3"},  // names match without regard to case
  };
  for (const Case& c : cases) {
    char name[512];
    std::strcpy(name, c.proposed);
    EXPECT_EQ(CtvVRXLib::NamesGenerateNewCompName("PROJ", "AREA", name, 0, &project()), 1);
    EXPECT_STREQ(name, c.expected);
  }
}

TEST_F(ServicesTest, ALongTakenNameIsCutInItsNamePartTo511) {
  const std::string proposed = "DTW TRAYED    " + std::string(497, 'x');  // 511 characters
  _tv_ld_20("proj", proposed.c_str(), "");
  char name[512];
  std::strcpy(name, proposed.c_str());
  ASSERT_EQ(CtvVRXLib::NamesGenerateNewCompName("PROJ", "AREA", name, 0, &project()), 1);
  const std::string result = name;
  EXPECT_EQ(result.size(), 511u);
  EXPECT_EQ(result.substr(0, 14), "DTW TRAYED    ");
  EXPECT_EQ(result.substr(result.size() - 2), "_2");
}

TEST(LastSuffix, AfterTheLastHyphenElseAfterTheModelField) {
  struct Case {
    const char* name;
    const char* suffix;
  } cases[] = {
      {"DTW TRAYED    C1-tower", "tower"},
      {"DTW TRAYED    T-100-tower", "tower"},
      {"DHE TEMA EXCH C1-", ""},
      {"DHE TEMA EXCH E1", "E1"},
      {"DHE TEMA EXCH", ""},
      {"DHE TEMA EXCH ", ""},
      {"", ""},
  };
  for (const Case& c : cases) {
    char suffix[128] = "garbage";
    CtvVRXLib::tlm_map2_get_last_suffix(c.name, suffix);
    EXPECT_STREQ(suffix, c.suffix) << c.name;
  }
  char suffix[128];
  const std::string long_name = "DHE TEMA EXCH -" + std::string(300, 'y');
  CtvVRXLib::tlm_map2_get_last_suffix(long_name.c_str(), suffix);
  EXPECT_EQ(std::strlen(suffix), 127u);
}

// ---- Premapping ------------------------------------------------------------------

TEST_F(ServicesTest, PremapWritesTheConfigurationAndItsEquipment) {
  ImportCase(R"({"blocks": [{"name": "C1", "model": "STAGECOL"}]})");
  EXPECT_TRUE(CtvVRXLib::tlm_map_is_premap_item("C1", "STAGECOL"));
  EXPECT_FALSE(CtvVRXLib::tlm_map_is_premap_item("C1", "HEATER"));

  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  _tv_ld_13("vrxproc", "PREMAP#C1-configure", "update", "yes");
  EXPECT_EQ(pxlhxst_premap(&project(), &sim_case, 0, "C1", "STANDARD COLUMN"), 1);
  EXPECT_EQ(Text("vrxproc", "PREMAP#C1-configure", "configure"), "STANDARD COLUMN");
  EXPECT_TRUE(
      _tv_ld_10("vrxproc", "PREMAP#C1-configure", "update", std::vector<char>(64).data(), "", 64));
  EXPECT_EQ(Text("vrxproc", "PREMAP#C1-configure", "update"), "");
  EXPECT_EQ(Slots("vrxproc", "PREMAP#C1"),
            (std::vector<std::string>{"tower", "cond", "drum", "pump", "reb"}));
  EXPECT_EQ(Text("vrxproc", "PREMAP#C1", "cond"), "Condenser");

  // Premapping again with another configuration rewrites the records whole.
  EXPECT_EQ(pxlhxst_premap(&project(), &sim_case, 0, "C1", "REBOILED STRIPPER"), 1);
  EXPECT_EQ(Text("vrxproc", "PREMAP#C1-configure", "configure"), "REBOILED STRIPPER");
  EXPECT_EQ(Slots("vrxproc", "PREMAP#C1"), (std::vector<std::string>{"tower", "reb"}));

  // An unknown configuration writes nothing.
  EXPECT_EQ(pxlhxst_premap(&project(), &sim_case, 0, "C1", "NO SUCH CONFIGURATION"), 0);
  EXPECT_EQ(Text("vrxproc", "PREMAP#C1-configure", "configure"), "REBOILED STRIPPER");
  EXPECT_EQ(Slots("vrxproc", "PREMAP#C1"), (std::vector<std::string>{"tower", "reb"}));
  CStrList components;
  project().GetEquipment(components);
  EXPECT_EQ(components.GetLength(), 0);
}

TEST_F(ServicesTest, PremapReadsATestCatalogue) {
  LoadRecords(CatalogueType(), R"({"objects": [
    {"name": "Configurations", "slots": {"MYCOL": ["ONLY"]}},
    {"name": "ONLY", "slots": {"Equipment": ["Tower", "Pump"],
                               "Equipment Display Name": ["tw", "pp"]}}]})");
  EXPECT_FALSE(CtvVRXLib::tlm_map_is_premap_item("C1", "STAGECOL"));
  EXPECT_TRUE(CtvVRXLib::tlm_map_is_premap_item("C1", "mycol"));
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  EXPECT_EQ(pxlhxst_premap(&project(), &sim_case, 0, "C9", "ONLY"), 1);
  EXPECT_EQ(Slots("vrxproc", "PREMAP#C9"), (std::vector<std::string>{"tw", "pp"}));
}

TEST_F(ServicesTest, PropertySystemBracketNests) {
  EXPECT_EQ(st_prop_Initialize_api_init(0, kProject, kScenario), 1);
  EXPECT_EQ(st_prop_Initialize_api_init(0, kProject, kScenario), 1);
  EXPECT_EQ(host::PropertySystemDepth(), 2);
  st_prop_terminate_init();
  st_prop_terminate_init();
  st_prop_terminate_init();
  EXPECT_EQ(host::PropertySystemDepth(), 0);
}

// ---- Dialogs and messages -----------------------------------------------------------

TEST_F(ServicesTest, DialogsAcceptWithoutHandlersAndPassHandlerResultsBack) {
  char options[40] = {};
  EXPECT_EQ(mapspcs_map_function(nullptr, "title", options), 1);
  EXPECT_EQ(MapEditSpecs(nullptr, 7, "MAPPREVW", 1), 1);
  ProjectSelection selection;
  EXPECT_EQ(selection.Edit(nullptr, 2903), 1);

  std::string seen;
  host::SetOptionsDialogHandler([&](HWND, const char* title, void* record) {
    seen += title;
    static_cast<char*>(record)[24] = 4;  // the user picks "Last Mapping"
    return 0;                            // and cancels
  });
  host::SetPreviewEditorHandler([&](HWND, std::uint32_t user, const char* type, int flag) {
    seen += " " + std::string(type) + std::to_string(user) + std::to_string(flag);
    return 2;
  });
  host::SetSelectionDialogHandler([&](HWND, int id) {
    seen += " " + std::to_string(id);
    return 0;
  });
  EXPECT_EQ(mapspcs_map_function(nullptr, "Selected Items", options), 0);
  EXPECT_EQ(options[24], 4);
  EXPECT_EQ(MapEditSpecs(nullptr, 7, "MAPPREVW", 1), 2);
  EXPECT_EQ(selection.Edit(nullptr, 2903), 0);
  EXPECT_EQ(seen, "Selected Items MAPPREVW71 2903");
}

TEST_F(ServicesTest, MessagesReachTheMessageSink) {
  m_printf("Unable to save mappings for backup");
  EXPECT_EQ(MessageBoxA(GetWindow(nullptr, GW_CHILD), "Following blocks will not be mapped\nB1",
                        "Unsupported blocks!", MB_OK),
            1);
  EXPECT_EQ(messages_, (std::vector<std::string>{
                           "Unable to save mappings for backup",
                           "Unsupported blocks!\nFollowing blocks will not be mapped\nB1"}));
}

TEST_F(ServicesTest, StatusWindowEventsReachTheStatusSink) {
  std::vector<std::tuple<int, int, std::string>> events;
  host::SetStatusSink([&](int percent, int line, const std::string& text) {
    events.emplace_back(percent, line, text);
  });
  status_init("Post Reload Operations -", 0, 0);
  status_write(60, 3, "Disconnecting Streams");
  status_close();
  status_write_simple("Ready");
  EXPECT_EQ(events, (std::vector<std::tuple<int, int, std::string>>{
                        {0, kStatusLineTitle, "Post Reload Operations -"},
                        {60, 3, "Disconnecting Streams"},
                        {100, kStatusLineClosed, ""},
                        {-1, kStatusLineSimple, "Ready"}}));
}

TEST_F(ServicesTest, SelectedComponentsAreKeptUntilCleaned) {
  ProjectSelection selection;
  selection.addToSelectedProjectComponentList("DCP CENTRIF   P-1", "Feed pump");
  selection.addToSelectedProjectComponentList("DCP CENTRIF   P-2", "Spare pump");
  CStrList last;
  last.Append("DCP CENTRIF   P-1");
  selection.cleanLastMapping(last);
  EXPECT_EQ(
      host::SelectedProjectComponents(),
      (std::vector<std::pair<std::string, std::string>>{{"DCP CENTRIF   P-2", "Spare pump"}}));
  selection.cleanSelectedProjectComponentList();
  EXPECT_TRUE(host::SelectedProjectComponents().empty());
}

// Taking components out keeps the others in the order added, whatever was
// taken out before: every entry of a repeated component goes, a component
// added again after it was taken out stays, unknown names change nothing.
TEST_F(ServicesTest, CleaningTheLastMappingKeepsTheRestInOrder) {
  ProjectSelection selection;
  auto clean = [&](std::vector<const char*> names) {
    CStrList list;
    for (const char* name : names) list.Append(name);
    selection.cleanLastMapping(list);
  };
  auto components = [] {
    std::vector<std::string> names;
    for (const auto& entry : host::SelectedProjectComponents()) names.push_back(entry.first);
    return names;
  };
  for (const char* name : {"P-1", "P-2", "P-1", "P-3"}) {
    selection.addToSelectedProjectComponentList(name, "");
  }
  clean({"P-1", "NONE"});
  EXPECT_EQ(components(), (std::vector<std::string>{"P-2", "P-3"}));
  selection.addToSelectedProjectComponentList("P-1", "again");
  EXPECT_EQ(components(), (std::vector<std::string>{"P-2", "P-3", "P-1"}));
  clean({"P-2", "P-3"});
  selection.addToSelectedProjectComponentList("P-4", "");
  clean({"P-2"});
  EXPECT_EQ(host::SelectedProjectComponents(),
            (std::vector<std::pair<std::string, std::string>>{{"P-1", "again"}, {"P-4", ""}}));
  clean({"P-1", "P-4"});
  EXPECT_TRUE(host::SelectedProjectComponents().empty());
  selection.addToSelectedProjectComponentList("P-5", "");
  EXPECT_EQ(components(), std::vector<std::string>{"P-5"});
  EXPECT_TRUE(host::IsSelectedProjectComponent("P-5"));
  EXPECT_FALSE(host::IsSelectedProjectComponent("P-4"));
  EXPECT_FALSE(host::IsSelectedProjectComponent("p-5"));  // names compare exactly
  selection.cleanSelectedProjectComponentList();
  EXPECT_FALSE(host::IsSelectedProjectComponent("P-5"));
}

// A list of a whole case's size: the index grows and drops what was taken
// out many times over, and every name is still found, or not, as it should.
TEST_F(ServicesTest, ALargeSelectionFindsEveryComponentAfterGrowingAndTakingOut) {
  ProjectSelection selection;
  auto name = [](int i) { return "DCP CENTRIF   P-" + std::to_string(i); };
  constexpr int kCount = 3000;
  for (int i = 0; i < kCount; ++i) selection.addToSelectedProjectComponentList(name(i).c_str(), "");
  // Every third goes, then the first of them comes back: the table keeps
  // the places of the rest through its removed slots and compactions.
  CStrList out;
  for (int i = 0; i < kCount; i += 3) out.Append(name(i).c_str());
  selection.cleanLastMapping(out);
  selection.addToSelectedProjectComponentList(name(0).c_str(), "back");
  std::vector<std::string> expected;
  for (int i = 0; i < kCount; ++i) {
    if (i % 3 != 0) expected.push_back(name(i));
    EXPECT_EQ(host::IsSelectedProjectComponent(name(i)), i == 0 || i % 3 != 0) << name(i);
  }
  expected.push_back(name(0));
  std::vector<std::string> names;
  for (const auto& entry : host::SelectedProjectComponents()) names.push_back(entry.first);
  EXPECT_EQ(names, expected);
  // Taking out more than half compacts the list; the order stays.
  CStrList most;
  for (int i = 1; i < kCount; ++i) {
    if (i % 3 != 0 && i < kCount - 10) most.Append(name(i).c_str());
  }
  selection.cleanLastMapping(most);
  names.clear();
  for (const auto& entry : host::SelectedProjectComponents()) names.push_back(entry.first);
  std::vector<std::string> rest;
  for (int i = kCount - 10; i < kCount; ++i) {
    if (i % 3 != 0) rest.push_back(name(i));
  }
  rest.push_back(name(0));
  EXPECT_EQ(names, rest);
  for (const std::string& n : rest) EXPECT_TRUE(host::IsSelectedProjectComponent(n)) << n;
  EXPECT_FALSE(host::IsSelectedProjectComponent(name(1)));
  selection.cleanSelectedProjectComponentList();
}

// ---- Display names ------------------------------------------------------------------

TEST_F(ServicesTest, DisplayNamesPersistInTheScenario) {
  EXPECT_EQ(DisplayMapper::AddNode("B1", "Feed Heater"), 1);
  EXPECT_EQ(DisplayMapper::Store(), 1);
  host::CloseAllRecordFiles();  // as a separate command run would see it
  char out[512];
  EXPECT_EQ(DisplayMapper::GetNodeData("b1", out), 1);
  EXPECT_STREQ(out, "Feed Heater");
  EXPECT_EQ(DisplayMapper::GetNodeData("B2", out), 0);
  EXPECT_STREQ(out, "");
  char small[5];
  EXPECT_EQ(DisplayMapper::GetNodeData("B1", small), 1);
  EXPECT_STREQ(small, "Feed");
}

// ---- Settings ------------------------------------------------------------------------

TEST_F(ServicesTest, SettingsComeFromTheFileAndOverridesWin) {
  std::uint32_t value = 99;
  EXPECT_EQ(TvRegGetUserInfoDW("Settings\\Process", "MapUnsupportedModels", &value), 0);
  std::ofstream(workspace_ + "/settings.json")
      << R"({"Settings\\Process": {"MapUnsupportedModels": 1, "SizingSelection": 0}})";
  EXPECT_EQ(TvRegGetUserInfoDW("Settings\\Process", "MapUnsupportedModels", &value), 1);
  EXPECT_EQ(value, 1u);
  EXPECT_EQ(
      TvRegGetProductInfoNumeric(kTvRegCurrentUser, "settings\\process", "SizingSelection", &value),
      1);
  EXPECT_EQ(value, 0u);
  EXPECT_EQ(TvRegGetUserInfoDW("Settings\\Process", "Missing", &value), 0);

  host::SetSettingNumber("Settings\\Process", "SizingSelection", 1);
  EXPECT_EQ(
      TvRegGetProductInfoNumeric(kTvRegCurrentUser, "Settings\\Process", "SizingSelection", &value),
      1);
  EXPECT_EQ(value, 1u);
  host::ClearSettingOverrides();
  EXPECT_EQ(
      TvRegGetProductInfoNumeric(kTvRegCurrentUser, "Settings\\Process", "SizingSelection", &value),
      1);
  EXPECT_EQ(value, 0u);
}

TEST_F(ServicesTest, ADamagedSettingsFileMeansNoSettingsAndOneMessage) {
  std::ofstream(workspace_ + "/settings.json") << R"({"Settings\\Process": {"MapUnsu)";
  std::uint32_t value = 0;
  EXPECT_EQ(TvRegGetUserInfoDW("Settings\\Process", "MapUnsupportedModels", &value), 0);
  EXPECT_EQ(TvRegGetUserInfoDW("Settings\\Process", "MapUnsupportedModels", &value), 0);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_NE(messages_[0].find("settings.json"), std::string::npos) << messages_[0];
  host::SetSettingNumber("Settings\\Process", "MapUnsupportedModels", 1);
  EXPECT_EQ(TvRegGetUserInfoDW("Settings\\Process", "MapUnsupportedModels", &value), 1);
}

TEST_F(ServicesTest, InstallDirectoriesAndHostFlags) {
  char dir[512];
  EXPECT_EQ(VRXRegGetInstallDir("SystemCacheDir", dir, sizeof dir), 1);
  EXPECT_EQ(dir, cache_dir_);
  char tiny[8];
  EXPECT_EQ(VRXRegGetInstallDir("SystemCacheDir", tiny, sizeof tiny), 0);  // never a cut path
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(VRXRegGetInstallDir("NoSuchDir", dir, sizeof dir), 0);

  EXPECT_EQ(GetSizingCosting(), 0);
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 0);
  host::SetSizingCosting(1);
  host::SetReloadParam(1);
  EXPECT_EQ(GetSizingCosting(), 1);
  EXPECT_EQ(CtvArchivedScenario::GetReloadParam(), 1);
}

TEST_F(ServicesTest, ProjectDirectoriesAndTheCurrentScenario) {
  char project[256], scenario[256];
  EXPECT_EQ(CtvVRXLib::GetCurrentProjectScenario(project, scenario), 1);
  EXPECT_STREQ(project, kProject);
  EXPECT_STREQ(scenario, kScenario);
  char dir[260];
  EXPECT_EQ(CtvVRXLib::GetProjectDir(kProject, dir, 0, kScenario, 0), 1);
  EXPECT_EQ(dir, scenario_dir_);
  char report_dir[512];
  EXPECT_EQ(tvGetProjectDir(kProject, kScenario, report_dir, sizeof report_dir), 1);
  EXPECT_EQ(report_dir, scenario_dir_);
  EXPECT_EQ(tvGetProjectDir(kProject, "NOPE", report_dir, sizeof report_dir), 0);
  EXPECT_FALSE(CtvProject(0, kProject, "NOPE").IsValid());
  EXPECT_FALSE(CtvProject(0, "../x", kScenario).IsValid());
}

// ---- Sizing and evaluation -------------------------------------------------------------

TEST_F(ServicesTest, SizingAndEvaluationRecordTheComponents) {
  ImportCase(R"({"blocks": [{"name": "P-1", "model": "PUMP"}]})");
  CtvProjectObject area("Miscellaneous Flowsheet Area", kTvClassArea, &project(), 0);
  CtvProjectObject pump("DCP CENTRIF   P-1", kTvClassComponent, &area, 1);
  ASSERT_TRUE(pump.IsValid());
  CStrList list;
  list.Append("DCP CENTRIF   P-1");
  list.Append("NOT A COMPONENT");
  EXPECT_EQ(CtvAppTasks::Sizing(nullptr, 0, kProject, kScenario, &list, 0), 1);
  EXPECT_EQ(Slots("proj", "Sized Equipments"), (std::vector<std::string>{"DCP CENTRIF   P-1"}));
  EXPECT_EQ(CtvAppTasks::EvaluateEquipments(kProject, kScenario, &list, 1705, "item.ccp"), 1);
  EXPECT_EQ(Text("proj", "Evaluated Equipments", "DCP CENTRIF   P-1"), "item.ccp");
  EXPECT_EQ(project().Evaluate("Size.ccp", 4), 1);
  EXPECT_EQ(Text("proj", "Evaluated Equipments", "DCP CENTRIF   P-1"), "Size.ccp");
  EXPECT_EQ(CtvAppTasks::Sizing(nullptr, 0, kProject, kScenario, nullptr, 0), 0);
}

// ---- Text utilities ----------------------------------------------------------------------

TEST(TextUtilities, ConvertToDouble) {
  struct Case {
    const char* text;
    int ok;
    double value;
  } cases[] = {{"5.00", 1, 5}, {" 5.005 ", 1, 5.005}, {"-2e3", 1, -2000}, {"+4", 1, 4},
               {"abc", 0, 0},  {"5 x", 0, 0},         {"", 0, 0},         {nullptr, 0, 0},
               {"+-4", 0, 0},  {"inf", 0, 0},         {"1e999", 0, 0}};
  for (const Case& c : cases) {
    double value = 42;
    EXPECT_EQ(convert_todouble(c.text, &value), c.ok) << (c.text ? c.text : "null");
    EXPECT_DOUBLE_EQ(value, c.value) << (c.text ? c.text : "null");
  }
}

TEST(TextUtilities, PadTrimAndBlank) {
  char field[32];
  EXPECT_STREQ(text_pad_end("DTW TOWER", field, ' ', 14), "DTW TOWER     ");
  EXPECT_STREQ(text_pad_end("EVS RECTANGLE X", field, ' ', 14), "EVS RECTANGLE X");
  char small[6];
  EXPECT_STREQ(text_pad_end("DTW TOWER", small, ' ', 14), "DTW T");
  std::strcpy(field, "abc");
  EXPECT_STREQ(text_pad_end(field, field, '.', 6), "abc...");  // in place

  char text[] = "DTW TOWER  \t ";
  EXPECT_STREQ(text_remove_trailing_blanks(text), "DTW TOWER");
  EXPECT_EQ(str_is_blank(" \t "), 1);
  EXPECT_EQ(str_is_blank(""), 1);
  EXPECT_EQ(str_is_blank(nullptr), 1);
  EXPECT_EQ(str_is_blank(" x "), 0);

  char* copy = CtvStringLib::Duplicate("Feed Heater");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "Feed Heater");
  CtvStringLib::Free(copy);
  EXPECT_EQ(CtvStringLib::Duplicate(nullptr), nullptr);
}

TEST_F(ServicesTest, FilesResolveInTheStoreDirectory) {
  std::ofstream(scenario_dir_ + "/REPORT.txt") << "x";
  EXPECT_EQ(ffile_exists("REPORT.txt"), 1);
  EXPECT_EQ(ffile_exists("proj.rmq"), 1);
  EXPECT_EQ(ffile_delete("REPORT.txt"), 1);
  EXPECT_EQ(ffile_exists("REPORT.txt"), 0);
  EXPECT_EQ(ffile_delete("REPORT.txt"), 0);
  EXPECT_EQ(ffile_delete(scenario_dir_.c_str()), 0);  // never a directory
}

// ---- The host's data ------------------------------------------------------------------------

TEST_F(ServicesTest, ReinstallingKeepsTheLastMappings) {
  _tv_ld_13("map", "Last Mapping Mapped Names (Source-TALVEK)", "B1", "DCP CENTRIF   B1");
  _tv_ld_13("map", "Mapped Models (Source-TALVEK)", "MYMODEL", "X");
  std::string error;
  ASSERT_TRUE(host::InstallHostData(host::DefaultDataDirectory(), &error)) << error;
  EXPECT_EQ(Text("map", "Last Mapping Mapped Names (Source-TALVEK)", "B1"), "DCP CENTRIF   B1");
  EXPECT_EQ(Text("map", "Mapped Models (Source-TALVEK)", "MYMODEL"), "");
  EXPECT_EQ(Text("map", "Mapped Models (Source-TALVEK)", "CRUSHER"), "ECR JAW");
  EXPECT_FALSE(host::InstallHostData(workspace_ + "/no-data", &error));
  EXPECT_NE(error.find("MAP_CFG.json"), std::string::npos) << error;
}

// A source that is JSON but not record-file JSON installs nothing, not even
// the sources before it.
TEST_F(ServicesTest, ABadDataSourceInstallsNothing) {
  const std::string data = workspace_ + "/data";
  std::filesystem::create_directories(data);
  std::ofstream(data + "/MAP_CFG.json")
      << R"({"objects": [{"name": "Configurations", "slots": {"NEWCOL": ["X"]}}]})";
  std::ofstream(data + "/m_filter.json") << R"({"objects": [{"name": "F", "slots": {"A": true}}]})";
  std::ofstream(data + "/map.json") << R"({"objects": []})";
  std::ofstream(data + "/equipment.json") << R"({"objects": []})";
  std::string error;
  EXPECT_FALSE(host::InstallHostData(data, &error));
  EXPECT_NE(error.find("m_filter.json"), std::string::npos) << error;
  EXPECT_FALSE(CtvVRXLib::tlm_map_is_premap_item("C1", "NEWCOL"));
  EXPECT_TRUE(CtvVRXLib::tlm_map_is_premap_item("C1", "STAGECOL"));
  EXPECT_FALSE(std::filesystem::exists(cache_dir_ + "/.install-check.rmq"));
}

// The data's own rules: codes fit the 14-character field, and each
// configuration model's default list agrees with the catalogue.
TEST_F(ServicesTest, TheDefaultTableAgreesWithTheCatalogue) {
  for (const std::string& model : Slots("map", "Mapped Models (Source-TALVEK)")) {
    char list[4096];
    _tv_ld_10("map", "Mapped Models (Source-TALVEK)", model.c_str(), list, "");
    auto items = blockmap::SplitList(list);
    const bool is_config = CtvVRXLib::tlm_map_is_premap_item("", model.c_str()) != 0;
    if (is_config) {
      char configurations[4096];
      _tv_ld_10(CatalogueType().c_str(), "Configurations", model.c_str(), configurations, "");
      const auto names = blockmap::SplitList(configurations);
      ASSERT_FALSE(names.empty()) << model;
      ASSERT_FALSE(items.empty()) << model;
      EXPECT_EQ(items.front(), names.front()) << model;
      items.erase(items.begin());
      const auto displays = blockmap::SplitList(
          Text(CatalogueType(), names.front().c_str(), "Equipment Display Name"));
      std::vector<std::string> suffixes;
      for (const std::string& item : items) suffixes.push_back(item.substr(14));
      EXPECT_EQ(suffixes, displays) << model;
      EXPECT_GE(names.size(), 2u) << model;
    }
    for (const std::string& item : items) {
      EXPECT_FALSE(item.empty()) << model;
      // A suffix starts right after the 14-character field.
      if (item.size() > 14) EXPECT_NE(item[14], ' ') << model << ": \"" << item << '"';
      if (item.size() <= 14) EXPECT_NE(item.back(), ' ') << model;
    }
  }
  for (const std::string& model : Slots(CatalogueType(), "Configurations Default Mapping")) {
    const std::string object =
        Text(CatalogueType(), "Configurations Default Mapping", model.c_str());
    ASSERT_FALSE(Slots(CatalogueType(), object.c_str()).empty()) << model;
    for (const std::string& equipment : Slots(CatalogueType(), object.c_str())) {
      EXPECT_LE(Text(CatalogueType(), object.c_str(), equipment.c_str()).size(), 14u) << equipment;
    }
  }
  EXPECT_EQ(Slots("map", "Simulation Models").size() >
                Slots("map", "Mapped Models (Source-TALVEK)").size(),
            true);
}

}  // namespace
