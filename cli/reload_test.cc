// The reload command on the gas plant: a new case version in which one
// block is removed, one block's outlet goes to another stream and one block
// is renamed; then mapping again. Also a bad new case, and the progress a
// person sees on a terminal.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;
using Json = nlohmann::json;
using Names = std::vector<std::string>;

class ReloadCommandTest : public blockmap_cli_test::CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const std::string example = std::string(BLOCKMAP_EXAMPLES_DIR) + "/gas_plant.json";
    ASSERT_EQ(Run({"init", "ws", "--case", example}).status, 0);
    const RunResult map = Run({"map", "ws"});
    ASSERT_EQ(map.status, 0) << map.err;
    // The new version: P-200 removed, K-101's outlet on NGL (P-200's
    // outlet before), E-101 renamed E-101A with its unit-op id kept.
    Json plant = Json::parse(ReadFile(example));
    Json& blocks = plant["blocks"];
    blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                                [](const Json& b) { return b["name"] == "P-200"; }),
                 blocks.end());
    for (Json& b : blocks) {
      if (b["name"] == "K-101") b["ports"]["EXIT STREAM"] = Json::array({"NGL"});
      if (b["name"] == "E-101") b["name"] = "E-101A";
    }
    std::ofstream(root_ / "v2.json") << plant.dump(1);
  }

  // Block name -> component names, as `show --json` gives them.
  std::map<std::string, Names> Shown() {
    const RunResult show = Run({"show", "ws", "--json"});
    EXPECT_EQ(show.status, 0) << show.err;
    std::map<std::string, Names> shown;
    const Json parsed = Json::parse(show.out);
    for (const Json& b : parsed.at("blocks")) {
      Names& names = shown[b.at("name")];
      for (const Json& c : b.at("components")) names.push_back(c.at("name"));
    }
    return shown;
  }

  // Names of the objects of a record file of the scenario.
  std::set<std::string> Objects(const std::string& file) {
    const RunResult dump = Run({"dump", "ws/PLANT/BASE/" + file, "--json"});
    EXPECT_EQ(dump.status, 0) << dump.err;
    std::set<std::string> names;
    const Json parsed = Json::parse(dump.out);
    for (const Json& o : parsed.at("objects")) names.insert(o.at("name"));
    return names;
  }

  static std::size_t Count(const std::map<std::string, Names>& shown) {
    std::size_t n = 0;
    for (const auto& entry : shown) n += entry.second.size();
    return n;
  }
};

TEST_F(ReloadCommandTest, DeletesExactlyTheRemovedAndReconnectedBlocksMappings) {
  const std::map<std::string, Names> before = Shown();
  const RunResult reload = Run({"reload", "ws", "--case", "v2.json", "--json"});
  ASSERT_EQ(reload.status, 0) << reload.err;
  const Json report = Json::parse(reload.out);
  EXPECT_EQ(report["blocks"]["added"], Json::array());
  EXPECT_EQ(report["blocks"]["removed"], Json::array({"P-200"}));
  EXPECT_EQ(report["blocks"]["renamed"], Json::parse(R"([{"from": "E-101", "to": "E-101A"}])"));
  EXPECT_EQ(report["blocks"]["topology_changed"], Json::array({"K-101"}));
  EXPECT_EQ(report["deleted"], Json::parse(R"([
    {"block": "K-101", "components": ["DGC CENTRIF   K-101"]},
    {"block": "P-200", "components": ["DCP CENTRIF   P-200"]}])"));

  // Every other component stays, the renamed block's too, and was
  // disconnected and resized.
  const std::set<std::string> proj = Objects("proj.rmq");
  const Names treated = report["resized"];
  EXPECT_EQ(report["disconnected"], report["resized"]);
  EXPECT_EQ(treated.size(), Count(before) - 2);
  for (const auto& [block, components] : before) {
    for (const std::string& c : components) {
      const bool gone = block == "K-101" || block == "P-200";
      EXPECT_EQ(proj.count(c) == 0, gone) << c;
      EXPECT_EQ(std::count(treated.begin(), treated.end(), c) == 0, gone) << c;
    }
  }
  EXPECT_TRUE(proj.count("DHE TEMA EXCH E-101"));
  EXPECT_TRUE(Objects("proc.rmq").count("__RELOAD__"));

  // Mapping again maps the re-connected block anew; the renamed block's
  // mapping moves to its new name, leaving no component behind.
  const RunResult map = Run({"map", "ws"});
  ASSERT_EQ(map.status, 0) << map.err;
  const std::map<std::string, Names> after = Shown();
  EXPECT_EQ(after.at("K-101"), before.at("K-101"));
  EXPECT_EQ(after.at("E-101A"), Names{"DHE TEMA EXCH E-101A"});
  EXPECT_EQ(after.count("P-200"), 0u);
  EXPECT_EQ(Count(after), Count(before) - 1);
  EXPECT_FALSE(Objects("proj.rmq").count("DHE TEMA EXCH E-101"));
  const std::set<std::string> proc = Objects("proc.rmq");
  EXPECT_FALSE(proc.count("__RELOAD__") || proc.count("_parent_object_"));
}

TEST_F(ReloadCommandTest, ABadNewCaseChangesNothing) {
  const std::string show_before = Run({"show", "ws", "--json"}).out;
  const std::string proc_before = Run({"dump", "ws/PLANT/BASE/proc.rmq", "--json"}).out;
  std::ofstream(root_ / "bad.json") << "{\"blocks\": [\n  {\"name\": \"K-100\",}\n]}";
  struct Case {
    std::vector<std::string> args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"reload", "ws", "--case", "bad.json"}, "blockmap: bad.json: line 2, column 20: "},
      {{"reload", "ws", "--case", "missing.json"}, "blockmap: missing.json: cannot open"},
      {{"reload", "nows", "--case", "v2.json"}, "blockmap: no workspace 'nows'"},
  };
  for (const Case& c : cases) {
    const RunResult r = Run(c.args);
    EXPECT_EQ(r.status, 1) << c.args[3];
    EXPECT_EQ(r.err.rfind(c.error, 0), 0u) << r.err;
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(Run({"show", "ws", "--json"}).out, show_before);
  EXPECT_EQ(Run({"dump", "ws/PLANT/BASE/proc.rmq", "--json"}).out, proc_before);
}

// What a person sees on a terminal: the status window's stages as a
// progress line, then the report, with the configurations premapped again.
TEST_F(ReloadCommandTest, ShowsTheStagesOnATerminal) {
  const std::string command =
      std::string(BLOCKMAP_CLI_PATH) + " reload ws --case v2.json --repremap > report.txt";
  const std::string script = "cd '" + root_.string() + "' && script -qec \"" + command +
                             "\" /dev/null > terminal.txt 2>&1";
  ASSERT_EQ(std::system(script.c_str()), 0);
  const std::string terminal = ReadFile(root_ / "terminal.txt");
  for (const char* stage : {"Post Reload Operations -", "Disconnecting Streams",
                            "Resizing Equipments", "Post Reload Operations - Completed", "Ready"}) {
    EXPECT_NE(terminal.find(stage), std::string::npos) << stage;
  }
  const std::string report = ReadFile(root_ / "report.txt");
  EXPECT_NE(report.find("Blocks: 0 added, 1 removed, 1 renamed, 1 with changed topology."),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("Mappings deleted: 2 blocks, 2 components"), std::string::npos);
  EXPECT_NE(report.find("Premapped again: 2 configurations\n  T-100: STANDARD COLUMN\n"),
            std::string::npos)
      << report;
}

// Every file under the workspace, by path, with its bytes.
std::map<std::string, std::string> Files(const blockmap_cli_test::fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& e : blockmap_cli_test::fs::recursive_directory_iterator(dir)) {
    if (e.is_regular_file()) files[e.path().string()] = ReadFile(e.path());
  }
  return files;
}

// --dry-run says what the reload would change, in the words and figures of
// the reload itself, and leaves every file of the workspace as it was.
TEST_F(ReloadCommandTest, DryRunSaysWhatWouldChangeAndChangesNothing) {
  const auto before = Files(root_ / "ws");
  const RunResult dry = Run({"reload", "ws", "--case", "v2.json", "--dry-run"});
  ASSERT_EQ(dry.status, 0) << dry.err;
  EXPECT_EQ(Files(root_ / "ws"), before);
  for (const char* line :
       {"Dry run: reloading the case of workspace 'ws' from 'v2.json' would change this.\n",
        "Blocks: 0 added, 1 removed, 1 renamed, 1 with changed topology.\n",
        "  renamed: E-101 -> E-101A\n", "  topology changed: K-101\n",
        "Mappings that would be deleted: 2 blocks, 2 components\n",
        "  K-101: DGC CENTRIF   K-101\n", "Dry run: nothing in workspace 'ws' was changed.\n"}) {
    EXPECT_NE(dry.out.find(line), std::string::npos) << line << dry.out;
  }
  const RunResult json = Run({"reload", "ws", "--case", "v2.json", "--dry-run", "--json"});
  ASSERT_EQ(json.status, 0) << json.err;
  EXPECT_EQ(Files(root_ / "ws"), before);
  Json would = Json::parse(json.out);
  EXPECT_EQ(would.at("dry_run"), true);

  const RunResult real = Run({"reload", "ws", "--case", "v2.json", "--json"});
  ASSERT_EQ(real.status, 0) << real.err;
  Json done = Json::parse(real.out);
  EXPECT_EQ(done.at("dry_run"), false);
  for (const char* key : {"blocks", "deleted", "resized", "mapped_blocks"}) {
    EXPECT_EQ(would.at(key), done.at(key)) << key;
  }
  EXPECT_NE(Files(root_ / "ws"), before);
}

// A reload that would delete the mappings of more than half of the mapped
// blocks is asked about on a terminal and refused without one, unless
// --yes; declined or refused, it changes nothing.
TEST_F(ReloadCommandTest, ABigDeletionIsAskedFirst) {
  Json plant = Json::parse(ReadFile(std::string(BLOCKMAP_EXAMPLES_DIR) + "/gas_plant.json"));
  Json& blocks = plant["blocks"];
  blocks.erase(std::remove_if(blocks.begin(), blocks.end(),
                              [](const Json& b) { return b["name"] != "K-100"; }),
               blocks.end());
  plant.erase("hierarchies");
  std::ofstream(root_ / "small.json") << plant.dump(1);
  const auto before = Files(root_ / "ws");

  const RunResult refused = Run({"reload", "ws", "--case", "small.json"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_NE(refused.err.find("blockmap: the reload would delete the mappings of 14 of 15 mapped "
                             "blocks (22 components); run it again with --yes"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Files(root_ / "ws"), before);

  const RunResult declined = RunOnTerminal({"reload", "ws", "--case", "small.json"}, "true", "n\n");
  EXPECT_EQ(declined.status, 3) << declined.out;
  EXPECT_NE(declined.out.find("Reload anyway? [y/N]"), std::string::npos) << declined.out;
  EXPECT_NE(declined.out.find("cancelled; nothing changed"), std::string::npos) << declined.out;
  EXPECT_EQ(Files(root_ / "ws"), before);

  const RunResult agreed = RunOnTerminal({"reload", "ws", "--case", "small.json"}, "true", "y\n");
  EXPECT_EQ(agreed.status, 0) << agreed.out;
  EXPECT_NE(agreed.out.find("Mappings deleted: 14 blocks, 22 components"), std::string::npos)
      << agreed.out;
  EXPECT_EQ(Shown().count("P-100"), 0u);
}

}  // namespace
