// blockmap explain: for blocks of the two samples, one per rule and branch,
// the explanation names the rule, the values it read and the branch its
// own tests say it takes; and explaining changes nothing in the workspace.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/test_runner.h"

namespace {

namespace fs = std::filesystem;

using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;

// One expected value, checked by text against the lines Values() builds. The stored part carries
// number and units together, so {"PRESSURE", "24.1 BAR", "349.5"} looks for "PRESSURE = 24.1 BAR =
// 349.5"; the converted part may leave off its units, since only the start of the printed text has
// to match.
struct Value {
  const char* slot;
  const char* stored;     // as stored, with its units ("990 PSIA")
  const char* converted;  // in the rule's units ("" when compared as stored)
};

// One explanation to ask for and what it must contain. The rule must equal the step's rule
// exactly, while branch and result are substrings; an empty result therefore matches whatever
// outcome the step reports.
struct Case {
  const char* example;
  const char* block;
  const char* basis;
  const char* rule;    // the step's rule or question
  const char* branch;  // part of the branch it takes
  const char* result;  // part of its outcome
  std::vector<Value> values;
  const char* equipment;  // first equipment code made, or "" when nothing is
};

class ExplainTest : public blockmap_cli_test::CommandTest {
 protected:
  // Runs explain with --json and returns the parsed answer. The workspace "ws" must have been made
  // by init first. The checks are EXPECTs, so a failed command is recorded and parsing still goes
  // on; output that is not JSON then makes parse throw, which also fails the test.
  nlohmann::json Explain(const char* block, const char* basis) {
    const RunResult r = Run({"explain", "ws", block, "--basis", basis, "--json"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    return nlohmann::json::parse(r.out);
  }

  // Every file under the workspace, by path, with its bytes.
  std::map<std::string, std::string> Snapshot() {
    // Keyed by path, so comparing two snapshots with == notices added, removed and renamed files
    // as well as changed bytes. Directories are walked but not recorded. The iterator throws when
    // "ws" does not exist, so init has to come first.
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root_ / "ws")) {
      if (entry.is_regular_file()) files[entry.path().string()] = ReadFile(entry.path());
    }
    return files;
  }
};

// Flattens the values of all steps into one searchable text, a line per value, such as "PRESSURE =
// 990 PSIA = 990 PSI". The tests then search this text instead of walking the JSON for each
// expected value.
std::string Values(const nlohmann::json& steps) {
  std::string all;
  for (const auto& step : steps) {
    for (const auto& v : step.at("values")) {
      // The numbers must be JSON strings: get<std::string>() throws on a JSON number. That is what
      // lets the tests expect the digits as stored, such as "5.50" with its trailing zero.
      all += v.at("slot").get<std::string>() + " = " + v.at("stored").get<std::string>() + " " +
             v.at("units").get<std::string>() + " = " + v.at("converted").get<std::string>() + " " +
             v.at("compared_units").get<std::string>() + "\n";
    }
  }
  return all;
}

// Table-driven: each row explains one block and looks for one step. To cover a new rule or branch,
// add a row next to the others of the same example file, because a change of file between rows
// rebuilds the workspace.
TEST_F(ExplainTest, NamesTheRuleTheValuesAndTheBranch) {
  constexpr char kSim[] = "Default and Simulator Data";
  // clang-format off
  const std::vector<Case> cases = {
      {"gas_plant.json", "KT-100", kSim, "expansion", "is below lowest inlet 990 PSI", "expands",
       {{"PRESSURE", "990 PSIA", "990 PSI"}, {"PRESSURE", "24.1 BAR", "349.5"}}, "DTURTURBOEXP"},
      {"gas_plant.json", "KT-100", kSim, "turbine", "driver power -1860 is below 0, expands",
       "DTURTURBOEXP", {{"DRIVER POWER (SIM)", "-1860 KW", ""}}, "DTURTURBOEXP"},
      {"gas_plant.json", "K-100", kSim, "turbine", "driver power 3150 is not below 0", "nothing",
       {{"DRIVER POWER (SIM)", "3150 KW", ""}}, "DGC CENTRIF"},
      {"gas_plant.json", "K-100", kSim, "compressor", "no turbine", "the default list stands", {},
       "DGC CENTRIF"},
      {"gas_plant.json", "E-100", kSim, "two-stream exchanger", "RIVAIR", "DHE AIR COOLER",
       {{"QhxProgram", "\"RIVAIR\"", ""}}, "DHE AIR COOLER"},
      {"gas_plant.json", "E-101", kSim, "two-stream exchanger", "RIVTUBE, TEMA type without K",
       "DHE TEMA EXCH", {{"TEMA TYPE", "\"AEL\"", ""}}, "DHE TEMA EXCH"},
      {"gas_plant.json", "E-102", kSim, "two-stream exchanger", "with K and U", "DRB U TUBE",
       {{"TEMA TYPE", "\"AKU\"", ""}}, "DRB U TUBE"},
      {"gas_plant.json", "E-201", kSim, "two-stream exchanger", "with K, without U", "DRB KETTLE",
       {{"TEMA TYPE", "\"BKT\"", ""}}, "DRB KETTLE"},
      {"gas_plant.json", "E-202", kSim, "two-stream exchanger", "no RIVTUBE or RIVAIR design",
       "the default list stands", {{"QhxProgram", "(none)", ""}}, "DHE TEMA EXCH"},
      {"gas_plant.json", "T-100", kSim, "tower", "STAGECOL: unchanged", "DTW TRAYED",
       {{"ITEM MODEL", "STAGECOL", ""}}, "DTW TRAYED"},
      {"gas_plant.json", "T-100", kSim, "reboiler (STAGECOL)", "has one", "DRB THERMOSIPH",
       {{"Reboiler exit vapor fraction", "0.32", ""}}, "DTW TRAYED"},
      {"gas_plant.json", "T-200", kSim, "tower (COLUMN UNITS)", "differs from the first",
       "DDDTTRAYED", {{"1", "5.50", ""}, {"2", "7.00", ""}}, "DDDTTRAYED"},
      {"gas_plant.json", "T-200", kSim, "reboiler (COLUMN UNITS)", "found", "DRB THERMOSIPH",
       {{"S1", "400.0", ""}}, "DDDTTRAYED"},
      {"gas_plant.json", "T-200", kSim, "trimming", "kept: matches premapped component \"reb\"",
       "T-200-reb", {}, "DDDTTRAYED"},
      {"gas_plant.json", "T-200", kSim, "default configuration", "is offered: kept",
       "COLUMN UNITS STANDARD", {}, "DDDTTRAYED"},
      {"gas_plant.json", "T-200", "Default", "COLUMN UNITS", "configuration COLUMN UNITS STANDARD",
       "DTW TRAYED    tower", {}, "DTW TRAYED"},
      {"gas_plant.json", "FV-100", kSim, "VALVE", "listed in \"Simulation Models\"", "", {}, ""},
      {"gas_plant.json", "K-100", "Last Session", "2", "proposes nothing", "", {}, ""},
      {"solids_plant.json", "CR-101", kSim, "crusher type", "type GYRATORY", "ECR GYRATORY", {},
       "ECR GYRATORY"},
      {"solids_plant.json", "CR-104", kSim, "crusher type", "no listed type", "ECR JAW",
       {{"CRUSHER TYPE", "(none)", ""}}, "ECR JAW"},
      {"solids_plant.json", "CF-301", kSim, "centrifuge type", "type PUSHER", "ECT RECIP CONV",
       {{"CENTRIFUGE TYPE", "\"PUSHER\"", ""}}, "ECT RECIP CONV"},
      {"solids_plant.json", "F-301", kSim, "filter type", "type DRUM", "DF  ROTY DRUM", {},
       "DF  ROTY DRUM"},
      {"solids_plant.json", "SC-101", kSim, "screen", "screen", "EVS RECTANGLE", {},
       "EVS RECTANGLE"},
      {"solids_plant.json", "R-301", kSim, "plug-flow reactor", "12 tubes per shell",
       "DHE TEMA EXCH", {{"NUMBER OF TUBES/SHELL", "12", ""}}, "DHE TEMA EXCH"},
      {"solids_plant.json", "D-401", kSim, "dryer", "type SPRAY", "ED  SPRAY", {}, "ED  SPRAY"},
      {"solids_plant.json", "D-402", kSim, "dryer", "ATM is below 1", "ED  VAC TRAY",
       {{"PRESSURE", "20 KPA", "0.197"}}, "ED  VAC TRAY"},
      {"solids_plant.json", "D-403", kSim, "dryer", "ATM is not below 1", "ED  ATMOS TRAY",
       {{"PRESSURE", "103 KPA", "1.01"}}, "ED  ATMOS TRAY"},
      {"solids_plant.json", "BH-401", kSim, "fabric filter", "is above 4", "EDC PULSE SHKR",
       {{"FILTER AREA", "232 M2", "2497"}, {"VAPOR VOLUMETRIC FLOW", "15000 CFM", "15000 CFM"}},
       "EDC PULSE SHKR"},
      {"solids_plant.json", "BH-402", kSim, "fabric filter", "ratio 3 is not above 4",
       "EDC CLOTH BAY", {{"FILTER AREA", "1800 SF", "1800 SF"}}, "EDC CLOTH BAY"},
  };
  // clang-format on

  std::string loaded;
  // One workspace serves all rows of an example. This relies on explain leaving the workspace as
  // it was, which ChangesNothingInTheWorkspace checks; otherwise a row could depend on the rows
  // before it.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.block) + " / " + c.rule);
    // The name starts empty, so the first row always initialises. With the rows grouped by file,
    // init runs twice: once for gas_plant.json and once for solids_plant.json.
    if (loaded != c.example) {
      // The old workspace goes first so that nothing of the previous example is left for the next
      // one. On the first row there is nothing to remove, which remove_all accepts without an
      // error.
      fs::remove_all(root_ / "ws");
      // An ASSERT here ends the whole test, not just this row, since no later row could be
      // explained without a workspace.
      ASSERT_EQ(Run({"init", "ws", "--case", Example(c.example)}).status, 0);
      loaded = c.example;
    }
    const nlohmann::json e = Explain(c.block, c.basis);
    const nlohmann::json& steps = e.at("steps");
    bool found = false;
    for (const auto& step : steps) {
      // A step with another rule, or with this rule but another branch, is passed over rather than
      // failed. The row fails only when no step has both.
      if (step.at("rule") != c.rule) continue;
      const std::string branch = step.at("branch"), result = step.at("result");
      if (branch.find(c.branch) == std::string::npos) continue;
      found = true;
      // Checked for each step that matched rule and branch, so a right branch with a wrong outcome
      // is reported with the outcome it gave instead of as a missing step.
      EXPECT_NE(result.find(c.result), std::string::npos) << result;
    }
    EXPECT_TRUE(found) << steps.dump(1);
    // Taken from all the steps, not just the matching one, so an expected value may have been read
    // by a different step of the same explanation.
    const std::string values = Values(steps);
    for (const Value& v : c.values) {
      // The second " = " is added only when a converted value is expected. For D-402 the search
      // text is "PRESSURE = 20 KPA = 0.197"; for E-101 it stops after the stored value, as TEMA
      // TYPE = "AEL", and whatever follows on the line is not looked at.
      const std::string want = std::string(v.slot) + " = " + v.stored + (*v.converted ? " = " : "");
      const std::size_t at = values.find(want + v.converted);
      EXPECT_NE(at, std::string::npos) << want << v.converted << "\n" << values;
    }
    const auto& components = e.at("components");
    // An explanation without components must give a reason in nothing_because. The FV-100 row and
    // the "Last Session" row of K-100 take this path.
    if (*c.equipment == '\0') {
      EXPECT_TRUE(components.empty()) << components.dump();
      EXPECT_NE(e.at("nothing_because").get<std::string>(), "");
    } else {
      // Has to stop the test on an empty list, because indexing a const JSON array past its end is
      // undefined. Only the first component is compared: the T-200 reboiler row finds DRB
      // THERMOSIPH as its step's result, yet the first component is still DDDTTRAYED.
      ASSERT_FALSE(components.empty());
      EXPECT_EQ(components[0].at("model"), c.equipment);
    }
  }
}

// Covers the plain text output, where the other tests of this fixture mostly parse --json. Each
// reason is looked up as a fragment, so the wording around it may change.
TEST_F(ExplainTest, SaysWhyNothingIsProposed) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  // FV-100 gets nothing because of what it is, REFRIG because its members are mapped in its place;
  // the second reason must also list those members, E-102 and K-200.
  const std::vector<std::pair<const char*, const char*>> cases = {
      {"FV-100", "pipework"},
      {"REFRIG",
       "hierarchy block has no equipment of its own: its members are mapped (E-102, "
       "K-200)"},
  };
  for (const auto& [block, why] : cases) {
    // No --basis is given, so this also shows that explain works with its default basis.
    const RunResult r = Run({"explain", "ws", block});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("Nothing proposed: "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find(why), std::string::npos) << r.out;
  }
  // The basis is typed in lower case but expected back as "Automatic Selection": names are
  // accepted in either case and reported in their proper spelling.
  const RunResult last = Run({"explain", "ws", "K-100", "--basis", "automatic selection"});
  EXPECT_NE(last.out.find("the basis \"Automatic Selection\" proposes nothing"), std::string::npos)
      << last.out;
}

// Last Mapping replays what an earlier map run recorded. Only T-100 is mapped here, so it stands
// for a block with a record and T-200, from the same workspace, for one without.
TEST_F(ExplainTest, LastMappingAndItsConfiguration) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  // Maps with the Default basis on purpose or not, the record is what counts: the explanations
  // below must find the configuration STANDARD COLUMN that this run stored.
  ASSERT_EQ(Run({"map", "ws", "T-100", "--basis", "Default"}).status, 0);
  struct Expect {
    const char* block;
    const char* rule;
    const char* branch;
  };
  const std::vector<Expect> cases = {
      // The recorded configuration comes back with the recorded entries.
      {"T-100", "last mapping", "recorded configuration STANDARD COLUMN"},
      {"T-100", "default configuration", "\"STANDARD COLUMN\" is offered: kept"},
      // Nothing recorded: the premap falls back to the model's default
      // configuration, and the block gets nothing.
      {"T-200", "last mapping", "nothing recorded"},
      {"T-200", "default configuration", "\"\" is not offered: the model's first configuration"},
  };
  for (const Expect& c : cases) {
    const nlohmann::json e = Explain(c.block, "Last Mapping");
    bool found = false;
    for (const auto& step : e.at("steps")) {
      // The flag keeps a match from an earlier step, so the order of steps and the number of steps
      // with the same rule do not matter.
      found = found || (step.at("rule") == c.rule &&
                        step.at("branch").get<std::string>().find(c.branch) != std::string::npos);
    }
    EXPECT_TRUE(found) << c.block << " " << c.branch << "\n" << e.at("steps").dump(1);
  }
  // The recorded mapping of T-100 must come back whole, with its five components, while T-200 must
  // explain why it has none.
  EXPECT_EQ(Explain("T-100", "Last Mapping").at("components").size(), 5u);
  EXPECT_NE(Explain("T-200", "Last Mapping")
                .at("nothing_because")
                .get<std::string>()
                .find("last mapping basis proposed nothing"),
            std::string::npos);
}

// Takes a snapshot, runs explain in many ways, and compares. Both successful and failing calls are
// covered, each by its own comparison.
TEST_F(ExplainTest, ChangesNothingInTheWorkspace) {
  ASSERT_EQ(Run({"init", "ws", "--case", Example("gas_plant.json")}).status, 0);
  // Must run before the snapshot: mapping writes to the workspace, and those files belong to the
  // state that explain has to preserve. It also gives K-100 and T-100 a record for the Last
  // Mapping runs.
  ASSERT_EQ(Run({"map", "ws", "K-100", "T-100"}).status, 0);
  const std::map<std::string, std::string> before = Snapshot();
  // Mapped and unmapped blocks, a configuration block that premaps, every basis.
  for (const char* block : {"K-100", "T-100", "T-200", "KT-100", "FV-100"}) {
    // Five blocks under three bases make 15 runs. Each must exit with 0, including those for
    // FV-100, so having nothing to propose does not count as an error.
    for (const char* basis : {"Default", "Default and Simulator Data", "Last Mapping"}) {
      const RunResult r = Run({"explain", "ws", block, "--basis", basis});
      EXPECT_EQ(r.status, 0) << block << " " << basis << ": " << r.err;
    }
  }
  // Compared inside EXPECT_TRUE, so a mismatch does not print the bytes of the whole workspace.
  // The size check after it tells whether the number of files changed.
  EXPECT_TRUE(Snapshot() == before);
  EXPECT_EQ(Snapshot().size(), before.size());

  // Errors name what is wrong, and change nothing either.
  const RunResult unknown = Run({"explain", "ws", "X-9"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.err, "blockmap: unknown block 'X-9' in workspace 'ws'\n");
  const RunResult basis = Run({"explain", "ws", "K-100", "--basis", "Newest"});
  EXPECT_EQ(basis.status, 1);
  // rfind with position 0 can match only at the start, so this tests a prefix and leaves the rest
  // of the message free, unlike the full comparison for the unknown block.
  EXPECT_EQ(basis.err.rfind("blockmap: unknown basis 'Newest'", 0), 0u) << basis.err;
  EXPECT_TRUE(Snapshot() == before);
}

}  // namespace
