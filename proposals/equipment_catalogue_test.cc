// The equipment catalogue as installed from data/: every code the default
// table, the configuration catalogue and the rules can propose is in it, and
// it holds no code that none of them proposes; a project's own codes join
// it; codes are found in any letter case and unknown ones get near ones.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "blockmap/text.h"
#include "records/equipment.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/rules.h"
#include "testing/fixtures.h"

namespace blockmap {
namespace {

using blockmap_testing::ScenarioTest;

class EquipmentCatalogueTest : public ScenarioTest {};

// Every code the installed tables and the rules can give, upper case.
std::set<std::string> ProposableCodes() {
  std::set<std::string> codes;
  for (const SlotText& model :
       ReadOnceObject(kMapFile, kDefaultModels).value_or(std::vector<SlotText>())) {
    std::vector<std::string> items = SplitListSkipEmpty(model.value);
    if (IsConfigModel(model.name) && !items.empty()) items.erase(items.begin());
    for (const std::string& item : items) codes.insert(ToUpperAscii(CodeOfEntry(item)));
  }
  const std::string catalogue = CatalogueType();
  for (const SlotText& model :
       ReadOnceObject(catalogue, kConfigurationsDefaultMapping).value_or(std::vector<SlotText>())) {
    for (const SlotText& equipment :
         ReadOnceObject(catalogue, model.value).value_or(std::vector<SlotText>())) {
      codes.insert(ToUpperAscii(CodeOfEntry(equipment.value)));
    }
  }
  for (const RuleBranch& branch : RuleBranches()) codes.insert(ToUpperAscii(branch.code));
  return codes;
}

TEST_F(EquipmentCatalogueTest, HoldsExactlyTheCodesTheTablesAndRulesPropose) {
  const std::set<std::string> proposable = ProposableCodes();
  ASSERT_GT(proposable.size(), 20u);
  const EquipmentCatalogue& catalogue = Equipment();
  for (const std::string& code : proposable) {
    const EquipmentCode* entry = catalogue.Find(code);
    ASSERT_NE(entry, nullptr) << "not in the catalogue: '" << code << "'";
    EXPECT_FALSE(entry->description.empty()) << code;
    EXPECT_FALSE(entry->category.empty()) << code;
    EXPECT_FALSE(entry->sizing_units.empty()) << code;
  }
  for (const EquipmentCode& code : catalogue.codes()) {
    EXPECT_EQ(proposable.count(ToUpperAscii(code.code)), 1u)
        << "in the catalogue but proposed by nothing: '" << code.code << "'";
    EXPECT_LE(code.code.size(), kModelField) << code.code;
  }
}

TEST_F(EquipmentCatalogueTest, FindsCodesInAnyCaseAndSuggestsNearOnes) {
  const EquipmentCatalogue& catalogue = Equipment();
  const EquipmentCode* found = catalogue.Find("dvt cylinder  ");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->code, "DVT CYLINDER");
  // Inner blanks belong to a code.
  EXPECT_EQ(catalogue.Find("EF TUBULAR"), nullptr);
  struct Case {
    const char* typed;
    const char* first;  // the best suggestion, "" for none
  };
  const Case cases[] = {
      {"EF TUBULAR", "EF  TUBULAR"},
      {"DVT CYLNDER", "DVT CYLINDER"},
      {"dhe tema exh", "DHE TEMA EXCH"},
      {"THERMOSIPH", "DRB THERMOSIPH"},
      {"NONSENSE CODE", ""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> near = catalogue.Nearest(c.typed);
    if (*c.first == '\0') {
      EXPECT_TRUE(near.empty()) << c.typed << ": " << (near.empty() ? "" : near.front());
    } else {
      ASSERT_FALSE(near.empty()) << c.typed;
      EXPECT_EQ(near.front(), c.first) << c.typed;
      EXPECT_LE(near.size(), 3u);
    }
  }
}

TEST_F(EquipmentCatalogueTest, TakesAProjectsOwnCodes) {
  EXPECT_EQ(Equipment().Find("XHE PLATE"), nullptr);
  LoadRecords(kEquipmentCatalogueName, R"j({"objects": [
    {"name": "Equipment Codes", "slots": {"XHE PLATE": "", "dvt cylinder": ""}},
    {"name": "XHE PLATE", "slots": {"Description": "gasketed plate exchanger",
                                    "Category": "exchanger", "Sizing Units": "area (SF)",
                                    "Cost Correlation": "plate-7"}},
    {"name": "dvt cylinder", "slots": {"Description": "our vertical vessel",
                                       "Category": "vessel"}}]})j");
  const EquipmentCatalogue& catalogue = Equipment();
  const EquipmentCode* plate = catalogue.Find("xhe plate");
  ASSERT_NE(plate, nullptr);
  EXPECT_TRUE(plate->project);
  EXPECT_EQ(plate->category, "exchanger");
  ASSERT_EQ(plate->fields.size(), 4u);  // later fields are kept
  EXPECT_EQ(plate->fields[3].value, "plate-7");
  // A project code that repeats a built-in one gives it the project's fields.
  const EquipmentCode* vessel = catalogue.Find("DVT CYLINDER");
  ASSERT_NE(vessel, nullptr);
  EXPECT_EQ(vessel->description, "our vertical vessel");
  EXPECT_EQ(catalogue.codes().back().code, "XHE PLATE");
}

}  // namespace
}  // namespace blockmap
