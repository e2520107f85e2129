// Configuration equipment lists over a small catalogue and premap records.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "blockmap/configs.h"
#include "testing/fixtures.h"

namespace {

// STAGECOL offers two configurations; the drum of TOWER-COND has no default
// model code.
constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {
    "STAGECOL": ["TOWER-REB", "TOWER-COND"]}},
  {"name": "Configurations Default Mapping", "attribute": "", "slots": {
    "STAGECOL": "STAGECOL DEFAULTS"}},
  {"name": "STAGECOL DEFAULTS", "attribute": "", "slots": {
    "Tower": "DTW TRAYED", "Reboiler": "DRB U TUBE", "Condenser": "DHE TEMA EXCH"}},
  {"name": "TOWER-REB", "attribute": "", "slots": {
    "Equipment": ["Tower", "Reboiler"],
    "Equipment Display Name": ["TOWER", "REB"]}},
  {"name": "TOWER-COND", "attribute": "", "slots": {
    "Equipment": ["Tower", "Condenser", "Drum"],
    "Equipment Display Name": ["TOWER", "COND", "DRUM"]}}
]})";

// Both blocks have the same model, so they share one code table; they differ only in that T-100
// has a premap record. The function under test finds the configuration through that record, so
// T-200 stands for the block without one.
class RestConfigTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    LoadRecords(CatalogueType(), kCatalogue);
    ImportCase(R"({"blocks": [{"name": "T-100", "model": "STAGECOL", "params": {}},
                               {"name": "T-200", "model": "STAGECOL", "params": {}}]})");
    // The configuration is taken from this record and not from the model's list of offered ones,
    // so T-100 has TOWER-COND although TOWER-REB comes first in the catalogue.
    LoadRecords("vrxproc", R"({"objects": [
      {"name": "PREMAP#T-100-configure", "attribute": "",
       "slots": {"configure": "TOWER-COND", "update": ""}}]})");
  }
};

// Codes are padded to the 14-character model field before the display name: "DTW TRAYED" (10) gets
// four blanks, "DHE TEMA EXCH" (13) gets one. Drum has no code and is skipped, but its display
// name is popped with it, which keeps the two lists in step.
TEST_F(RestConfigTest, ConfigurationNameThenEntriesOfEquipmentWithACode) {
  char list[1024] = "";
  EXPECT_EQ(map2_get_rest_config2("T-100", list), 1);
  EXPECT_STREQ(list, "TOWER-COND\nDTW TRAYED    TOWER\nDHE TEMA EXCH COND");
}

// The incoming item's last suffix, TOWER, equals the name part of the generated tower entry, which
// is dropped. The incoming text serves only as the list to compare with: the result replaces it,
// so its own item is gone afterwards.
TEST_F(RestConfigTest, LeavesOutWhatTheListAlreadyHolds) {
  char list[1024] = "DTW TRAYED    T-100-TOWER";
  EXPECT_EQ(map2_get_rest_config2("T-100", list), 1);
  EXPECT_STREQ(list, "TOWER-COND\nDHE TEMA EXCH COND");
}

// The configuration name is keyed whole by the name rule: an incoming item
// whose last suffix is only the last part of that name leaves it in place.
TEST_F(RestConfigTest, ConfigurationNameIsKeyedWhole) {
  // The last suffix here is COND. "TOWER-COND" has 10 characters, fits within the model field and
  // is therefore compared whole, while the condenser entry has the key COND and goes.
  char list[1024] = "DHE TEMA EXCH T-100-COND";
  EXPECT_EQ(map2_get_rest_config2("T-100", list), 1);
  EXPECT_STREQ(list, "TOWER-COND\nDTW TRAYED    TOWER");
}

// Without a configuration the function returns 0 before it writes, so the caller's text survives;
// a null block ends the same way.
TEST_F(RestConfigTest, BlockNeverPremappedKeepsItsList) {
  char list[1024] = "DTW TRAYED    T-200-TOWER";
  EXPECT_EQ(map2_get_rest_config2("T-200", list), 0);
  EXPECT_STREQ(list, "DTW TRAYED    T-200-TOWER");
  EXPECT_EQ(map2_get_rest_config2(nullptr, list), 0);
  EXPECT_STREQ(list, "DTW TRAYED    T-200-TOWER");
}

// Entries past the list's 1023 characters are left out whole: the result is
// the configuration name and the entries that fit, in order, none cut.
TEST_F(RestConfigTest, OverLongConfigurationKeepsOnlyWholeEntries) {
  std::string equipment, displays, codes;
  std::vector<std::string> entries;
  for (int i = 0; i < 6; ++i) {
    const std::string name = "E" + std::to_string(i);
    const std::string display = std::string(240, 'a' + i);
    // Each entry is 14 + 240 = 254 characters, 255 with its newline. "BIG" and four entries make 3
    // + 4 * 255 = 1023, which just fills the buffer beside its terminator; a fifth would need
    // 1278.
    equipment += (i ? "\", \"" : "") + name;
    displays += (i ? "\", \"" : "") + display;
    // Unlike the other two strings, this one carries its own outer quotes, because it is spliced
    // in as slot pairs and not inside a quoted array.
    codes += (i ? ", \"" : "\"") + name + "\": \"DVT CYLINDER\"";
    entries.push_back("DVT CYLINDER  " + display);
  }
  LoadRecords(CatalogueType(), R"({"objects": [
    {"name": "Configurations", "attribute": "", "slots": {"STAGECOL": ["BIG"]}},
    {"name": "Configurations Default Mapping", "attribute": "", "slots": {"STAGECOL": "MAP"}},
    {"name": "MAP", "attribute": "", "slots": {)" +
                                   codes + R"(}},
    {"name": "BIG", "attribute": "", "slots": {
      "Equipment": [")" + equipment +
                                   R"("], "Equipment Display Name": [")" + displays + R"("]}}
  ]})");
  LoadRecords("vrxproc", R"({"objects": [{"name": "PREMAP#T-100-configure", "attribute": "",
                                          "slots": {"configure": "BIG"}}]})");
  std::vector<char> list(1024, '\0');
  EXPECT_EQ(map2_get_rest_config2("T-100", list.data()), 1);
  const std::string expected =
      "BIG\n" + entries[0] + "\n" + entries[1] + "\n" + entries[2] + "\n" + entries[3];
  EXPECT_EQ(std::string(list.data()), expected);
}

// Names are expanded for block C1 first and trimmed afterwards, so the suffix rule sees
// "C1-TOWER". Model and block of an existing item do not count: "C9-TOWER" removes it. The entry
// without a name becomes plain C1, which an existing C1 removes.
TEST_F(RestConfigTest, ExpandsShortEntriesWithoutThoseThatExist) {
  struct Case {
    const char* existing;
    const char* expected;
  };
  const Case cases[] = {
      {"", "DTW TRAYED    C1-TOWER\nDRB U TUBE    C1-REB\nDHE TEMA EXCH C1"},
      {"DTW TOWER     C9-TOWER", "DRB U TUBE    C1-REB\nDHE TEMA EXCH C1"},
      {"X             C2-REB\nY             C1", "DTW TRAYED    C1-TOWER"},
  };
  for (const Case& c : cases) {
    // The call overwrites its list, so every case needs a fresh copy.
    char list[2048] = "DTW TRAYED    TOWER\nDRB U TUBE    REB\nDHE TEMA EXCH";
    EXPECT_EQ(map2_get_rest_config3("C1", c.existing, list), 1) << c.existing;
    EXPECT_STREQ(list, c.expected) << c.existing;
  }
}

}  // namespace
