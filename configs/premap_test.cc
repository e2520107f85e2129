// Premapping through the host and trimming the target list to the premap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "blockmap/configs.h"
#include "blockmap/records.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "testing/fixtures.h"

namespace {

// STAGECOL offers three configurations; TOWER-REB is its default.
constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {
    "STAGECOL": ["TOWER-REB", "TOWER-COND", "TOWER AND REBOILER"]}},
  {"name": "Configurations Default Mapping", "attribute": "", "slots": {
    "STAGECOL": "STAGECOL DEFAULTS"}},
  {"name": "STAGECOL DEFAULTS", "attribute": "", "slots": {
    "Tower": "DTW TRAYED", "Reboiler": "DRB U TUBE", "Condenser": "DHE TEMA EXCH"}},
  {"name": "TOWER-REB", "attribute": "", "slots": {
    "Equipment": ["Tower", "Reboiler"],
    "Equipment Display Name": ["TOWER", "REB"]}},
  {"name": "TOWER-COND", "attribute": "", "slots": {
    "Equipment": ["Tower", "Condenser"],
    "Equipment Display Name": ["TOWER", "COND"]}},
  {"name": "TOWER AND REBOILER", "attribute": "", "slots": {
    "Equipment": ["Tower", "Reboiler"],
    "Equipment Display Name": ["TOWER", "REB"]}}
]})";

// Target entries of block T-100.
const std::string kTower = "DTW TRAYED    T-100-TOWER";
const std::string kReb = "DRB U TUBE    T-100-REB";
const std::string kCond = "DHE TEMA EXCH T-100-COND";
const std::string kExtra = "DVT CYLINDER  T-100-EXTRA";

std::string Join(const std::vector<std::string>& items) {
  std::string out;
  for (std::size_t i = 0; i < items.size(); ++i) out += (i > 0 ? "\n" : "") + items[i];
  return out;
}

class PremapTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    LoadRecords(CatalogueType(), kCatalogue);
    ImportCase(R"({"blocks": [{"name": "T-100", "model": "STAGECOL", "params": {}},
                               {"name": "F-1", "model": "FLASH2", "params": {}}]})");
  }

  // Runs Map_PreMapCode2 for T-100 and returns the target list it leaves.
  std::string PreMap(const char* configuration, const std::vector<std::string>& targets,
                     CtvProject* project) {
    std::vector<char> buf(4096, '\0');
    const std::string list = Join(targets);
    list.copy(buf.data(), list.size());
    EXPECT_EQ(Map_PreMapCode2(project, "AREA", "T-100", configuration, buf.data()), 1);
    return buf.data();
  }

  // Writes premap records for T-100 as an earlier premap would have.
  void RecordPremap(const char* configuration, const char* update, const char* slots) {
    LoadRecords("vrxproc", std::string(R"({"objects": [
      {"name": "PREMAP#T-100-configure", "attribute": "",
       "slots": {"configure": ")") +
                               configuration + R"(", "update": ")" + update + R"("}},
      {"name": "PREMAP#T-100", "attribute": "", "slots": {)" +
                               slots + "}}]}");
  }

  static std::string Slot(const char* object, const char* slot) {
    char out[512] = "";
    _tv_ld_10("vrxproc", object, slot, out, "");
    return out;
  }

  static std::string PremapSlots() {
    char out[1024] = "";
    _tv_ld_6("vrxproc", "PREMAP#T-100", out, sizeof out);
    return out;
  }
};

TEST_F(PremapTest, NonConfigurationBlockKeepsItsTargetsWithoutPremap) {
  char targets[4096] = "DVT CYLINDER  F-1";
  EXPECT_EQ(Map_PreMapCode2(&project(), "AREA", "F-1", "", targets), 1);
  EXPECT_STREQ(targets, "DVT CYLINDER  F-1");
  EXPECT_EQ(_tv_ld_27("vrxproc", "PREMAP#F-1"), 0);
}

// The main path: the host premaps a block that was never mapped, and its
// targets come back as the premapped components in slot order, then the
// entries that are no equipment of the configuration, in the order the
// searches left them.
TEST_F(PremapTest, NewBlockIsPremappedAndTrimmedToThePremap) {
  EXPECT_EQ(PreMap("TOWER-REB", {kExtra, kReb, kCond, kTower}, &project()),
            Join({kTower, kReb, kCond, kExtra}));
  EXPECT_EQ(Slot("PREMAP#T-100-configure", "configure"), "TOWER-REB");
  EXPECT_EQ(PremapSlots(), "TOWER\nREB");
  for (const std::string& type :
       {std::string("vrxproc"), std::string("proc"), std::string("projmap"), CatalogueType()}) {
    EXPECT_EQ(host::LoadCount(type), 0) << type;
  }
}

TEST_F(PremapTest, ConfigurationTheModelNoLongerOffersGivesWayToTheDefault) {
  const char configuration[] = "RETIRED";
  EXPECT_EQ(PreMap(configuration, {kCond, kTower, kReb}, &project()), Join({kTower, kReb, kCond}));
  EXPECT_EQ(Slot("PREMAP#T-100-configure", "configure"), "TOWER-REB");
  EXPECT_STREQ(configuration, "RETIRED");
}

// A mapped block whose recorded configuration is the given one (letter case
// aside) is not premapped again: the premap record keeps its one slot, the
// mapped entry goes, and the unmatched equipment of the configuration too.
TEST_F(PremapTest, MappedBlockWithUnchangedConfigurationIsNotPremappedAgain) {
  RecordPremap("TOWER-REB", "", R"("REB": "")");
  Update_Projmap("T-100", kReb.c_str());
  EXPECT_EQ(PreMap("tower-reb", {kTower, kReb, kExtra}, &project()), kExtra);
  EXPECT_EQ(PremapSlots(), "REB");
}

// A block without mapped names is premapped even when its premap records
// already hold the given configuration and ask for no update.
TEST_F(PremapTest, NeverMappedBlockIsPremappedWhateverItsRecordsSay) {
  RecordPremap("TOWER-REB", "", R"("REB": "")");
  ASSERT_EQ(IsPremapNeeded2("T-100", "STAGECOL", "TOWER-REB"), 0);
  EXPECT_EQ(PreMap("TOWER-REB", {kReb, kTower}, &project()), Join({kTower, kReb}));
  EXPECT_EQ(PremapSlots(), "TOWER\nREB");
}

// The new premap rewrites the block's premap records; a premapped block's
// mapped entries are not trimmed away, the premap decides.
TEST_F(PremapTest, UpdateYesForcesANewPremap) {
  RecordPremap("TOWER-REB", "YES", R"("REB": "")");
  Update_Projmap("T-100", kReb.c_str());
  EXPECT_EQ(PreMap("TOWER-REB", {kTower, kReb, kExtra}, &project()), Join({kTower, kReb, kExtra}));
  EXPECT_EQ(PremapSlots(), "TOWER\nREB");
  EXPECT_EQ(Slot("PREMAP#T-100-configure", "update"), "");
}

TEST_F(PremapTest, BlockWithoutPremapRecordsEndsWithNoTargets) {
  // Without a project handle the premap cannot run.
  EXPECT_EQ(PreMap("TOWER-REB", {kTower, kReb}, nullptr), "");

  char out[6144] = "kept";
  EXPECT_EQ(MapTrimPremappedTarget2("T-100", kTower.c_str(), out), 0);
  EXPECT_STREQ(out, "kept");

  size_do_premap2("NOPROJ", "NOSCEN", 0, "AREA", "T-100", "TOWER-REB", 0);
  EXPECT_EQ(_tv_ld_27("vrxproc", "PREMAP#T-100"), 0);
}

TEST_F(PremapTest, PremapIsNeededWhenTheConfigurationChangedOrAnUpdateIsAsked) {
  struct Case {
    const char* recorded;
    const char* update;
    const char* given;
    int expected;
  };
  const std::string too_long(300, 'L');
  const std::string too_long_cut = too_long.substr(0, 255);
  const Case cases[] = {
      {"TOWER-REB", "", "tower-reb", 0},
      {"TOWER-REB", "", "TOWER-COND", 1},
      {"TOWER-REB", "", "", 1},
      {"TOWER-REB", "YES", "TOWER-REB", 1},
      {"TOWER-REB", "Yes", "TOWER-REB", 1},
      {"TOWER-REB", "no", "TOWER-REB", 0},
      {"", "", "TOWER-REB", 1},
      // A recorded name too long to read whole is never taken as equal.
      {too_long.c_str(), "", too_long.c_str(), 1},
      {too_long.c_str(), "", too_long_cut.c_str(), 1},
  };
  for (const Case& c : cases) {
    RecordPremap(c.recorded, c.update, "");
    EXPECT_EQ(IsPremapNeeded2("T-100", "STAGECOL", c.given), c.expected)
        << c.recorded << " / " << c.update << " / " << c.given;
  }
  LoadRecords("vrxproc", R"({"objects": []})");
  EXPECT_EQ(IsPremapNeeded2("T-100", "STAGECOL", "TOWER-REB"), 1);
  // The host counts only configuration blocks as premap items.
  EXPECT_EQ(IsPremapNeeded2("F-1", "FLASH2", ""), 0);
}

TEST_F(PremapTest, TrimmedListFollowsThePremapSlotOrder) {
  RecordPremap("TOWER-REB", "", R"("B": "", "A": "")");
  const std::string a = "DVT CYLINDER  T-100-A";
  const std::string b = "DVT CYLINDER  T-100-B";
  const std::string c = "DVT CYLINDER  T-100-C";
  // The tower is equipment of the configuration that no slot matched.
  const std::string targets = Join({a, "", kTower, b, c});
  char out[6144] = "";
  EXPECT_EQ(MapTrimPremappedTarget2("T-100", targets.c_str(), out), 1);
  EXPECT_EQ(std::string(out), Join({b, a, c}));
}

// The configuration's name heads its rest list and is no equipment: an
// entry whose suffix is the name's text after 14 characters stays.
TEST_F(PremapTest, ConfigurationNameRemovesNothingFromTheTrimmedList) {
  RecordPremap("TOWER AND REBOILER", "", R"("TOWER": "")");
  const std::string iler = "DVT CYLINDER  T-100-ILER";
  char out[6144] = "";
  EXPECT_EQ(MapTrimPremappedTarget2("T-100", Join({kReb, iler, kTower}).c_str(), out), 1);
  EXPECT_EQ(std::string(out), Join({kTower, iler}));
}

TEST_F(PremapTest, MatchingComponentIsTakenOffTheList) {
  const std::string long_a = "DVT CYLINDER  " + std::string(200, 'x') + "-A";
  struct Case {
    std::string list;
    std::string suffix;
    int expected;
    std::string out;
    std::string rest;
  };
  const Case cases[] = {
      {"E B1-B\nE B1-A\nE B1-C", "A", 1, "E B1-A", "E B1-C\nE B1-B"},
      {"E B1-A-A\nE B1-B", "A", 0, "kept", "E B1-A-A\nE B1-B"},
      {"E B1-A\nE B1-B", "a", 0, "kept", "E B1-A\nE B1-B"},
      {"E B1-A\nE B1-B", std::string(200, 'A'), 0, "kept", "E B1-A\nE B1-B"},
      // An entry too long to hand back whole never matches and stays whole.
      {long_a + "\nE B1-B", "A", 0, "kept", long_a + "\nE B1-B"},
      // Without a match the list stays byte for byte, empty end items too.
      {"E B1-A\n", "B", 0, "kept", "E B1-A\n"},
      {"\nE B1-A", "B", 0, "kept", "\nE B1-A"},
  };
  for (const Case& c : cases) {
    std::vector<char> list(c.list.begin(), c.list.end());
    list.push_back('\0');
    char out[128] = "kept";
    EXPECT_EQ(size_get_matching_component2(list.data(), c.suffix.c_str(), out), c.expected)
        << c.list;
    EXPECT_EQ(std::string(out), c.out) << c.list;
    EXPECT_EQ(std::string(list.data()), c.rest) << c.list;
  }
}

}  // namespace
