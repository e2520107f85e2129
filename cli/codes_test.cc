// blockmap codes: the catalogue listed and filtered, as text and JSON, with
// and without a workspace, and a project's own codes among them.
#include <nlohmann/json.hpp>
#include <string>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::RunResult;

class CodesCommandTest : public CommandTest {};

TEST_F(CodesCommandTest, ListsAndFiltersTheCatalogue) {
  const RunResult all = Run({"codes"});
  ASSERT_EQ(all.status, 0) << all.err;
  EXPECT_NE(all.out.find("DVT CYLINDER    vessel"), std::string::npos) << all.out;
  EXPECT_NE(all.out.find("thermosiphon reboiler"), std::string::npos);

  struct Case {
    const char* pattern;
    const char* shown;      // a code that must be listed
    const char* not_shown;  // one that must not
  };
  const Case cases[] = {
      {"reboiler", "DRB KETTLE", "DVT CYLINDER"},  // in the description
      {"VESSEL", "DHT HORIZ DRUM", "DRB KETTLE"},  // the category, any case
      {"drb*", "DRB U TUBE", "DHE TEMA EXCH"},     // a glob over the whole code
      {"E?  ?UBULAR", "EF  TUBULAR", "ED  SPRAY"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run({"codes", c.pattern});
    EXPECT_EQ(r.status, 0) << c.pattern << ": " << r.err;
    EXPECT_NE(r.out.find(c.shown), std::string::npos) << c.pattern << "\n" << r.out;
    EXPECT_EQ(r.out.find(c.not_shown), std::string::npos) << c.pattern << "\n" << r.out;
  }
  const RunResult none = Run({"codes", "no such thing"});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.err, "blockmap: no equipment code matches 'no such thing'\n");
}

TEST_F(CodesCommandTest, AWorkspaceAddsItsProjectCodes) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  std::ofstream(root_ / "mine.json") << R"j({"objects": [
    {"name": "Equipment Codes", "slots": {"XHE PLATE": ""}},
    {"name": "XHE PLATE", "slots": {"Description": "gasketed plate exchanger",
                                    "Category": "exchanger", "Sizing Units": "area (SF)"}}]})j";
  ASSERT_EQ(Run({"load", "mine.json", "ws/PLANT/BASE/EQUIPMENT.rmq"}).status, 0);
  const RunResult r = Run({"codes", "exchanger", "--workspace", "ws", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  const nlohmann::json codes = nlohmann::json::parse(r.out);
  bool plate = false, tema = false;
  for (const auto& c : codes) {
    if (c.at("code") == "XHE PLATE") plate = c.at("project").get<bool>();
    if (c.at("code") == "DHE TEMA EXCH") tema = !c.at("project").get<bool>();
  }
  EXPECT_TRUE(plate) << r.out;
  EXPECT_TRUE(tema) << r.out;
  // Without the workspace the project's codes are not there.
  EXPECT_EQ(Run({"codes", "plate"}).status, 1);
}

}  // namespace
