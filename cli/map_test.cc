// The mapping session as a person meets it: the options prompt and the
// preview editor on a pseudo-terminal with a scripted $EDITOR, and the
// command's runs without a terminal (--yes, --dry-run, exit statuses).
#include <signal.h>

#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/test_runner.h"

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;
namespace fs = std::filesystem;

class MapCommandTest : public CommandTest {
 protected:
  void SetUp() override {
    CommandTest::SetUp();
    const RunResult init = Run({"init", "ws", "--case", Example("gas_plant.json")});
    ASSERT_EQ(init.status, 0) << init.err;
    // The project's own codes: a reciprocating compressor and pump.
    const RunResult codes =
        Run({"load", Example("project_codes.json"), "ws/PLANT/BASE/EQUIPMENT.rmq"});
    ASSERT_EQ(codes.status, 0) << codes.err;
  }

  // Writes an executable editor script into the test's directory; it gets
  // the preview file as $1.
  std::string Editor(const std::string& name, const std::string& body) {
    const fs::path path = root_ / name;
    // The temporary stream closes at the end of this statement, so the script is completely
    // written before it is made executable and run.
    std::ofstream(path) << "#!/bin/sh\n" << body << '\n';
    fs::permissions(path, fs::perms::owner_all);
    return path.string();
  }

  // Component names by block, from `show WS --json`.
  std::map<std::string, std::vector<std::string>> Components(const std::string& ws = "ws") {
    const RunResult show = Run({"show", ws, "--json"});
    EXPECT_EQ(show.status, 0) << show.err;
    std::map<std::string, std::vector<std::string>> out;
    const nlohmann::json shown = nlohmann::json::parse(show.out);
    for (const auto& b : shown.at("blocks")) {
      for (const auto& c : b.at("components")) out[b.at("name")].push_back(c.at("name"));
    }
    return out;
  }

  // Maps the path of every regular file under the workspace to its content. Comparing two such
  // maps shows changed bytes as well as added or removed files.
  std::map<std::string, std::string> Files() {
    std::map<std::string, std::string> files;
    for (const auto& e : fs::recursive_directory_iterator(root_ / "ws")) {
      if (e.is_regular_file()) files[e.path().string()] = ReadFile(e.path());
    }
    return files;
  }
};

// Used as a sed pattern, so the padding before the first bar must match the preview's text
// exactly. The bars are literal characters in sed's basic regular expressions.
const char kPumpLine[] = "DCP CENTRIF    | P-100 |";

TEST_F(MapCommandTest, EditingOneBlockReplacesExactlyItsComponents) {
  ASSERT_EQ(Run({"map", "ws", "--yes"}).status, 0);
  auto before = Components();
  const std::string editor =
      Editor("edit.sh", std::string("sed -i 's/") + kPumpLine + "/DCP RECIP | P-100 |/' \"$1\"");
  const RunResult r = RunOnTerminal({"map", "ws"}, editor, "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("Mapping options"), std::string::npos) << r.out;
  // The blocks were mapped before: the run starts on what they were mapped to.
  EXPECT_NE(r.out.find("map basis                 Last Mapping"), std::string::npos);
  auto after = Components();
  EXPECT_EQ(after["P-100"], std::vector<std::string>{"DCP RECIP     P-100"});
  before.erase("P-100");
  after.erase("P-100");
  EXPECT_EQ(before, after);
  EXPECT_NE(r.out.find("created  DCP RECIP     P-100"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("deleted  DCP CENTRIF   P-100"), std::string::npos) << r.out;
}

TEST_F(MapCommandTest, ABlockMarkedNotToBeMappedGetsNothing) {
  const std::string editor =
      Editor("skip.sh", std::string("sed -i 's/^ *") + kPumpLine + ".*$/  do not map/' \"$1\"");
  // The pattern is anchored at both ends, so the pump's whole line, display name included, gives
  // way to the marker.
  const RunResult r = RunOnTerminal({"map", "ws"}, editor, "\n");
  ASSERT_EQ(r.status, 0) << r.out;
  auto after = Components();
  EXPECT_EQ(after.count("P-100"), 0u);
  EXPECT_EQ(after["T-100"].size(), 5u);
  EXPECT_NE(r.out.find("P-100 (PUMP): not mapped"), std::string::npos) << r.out;
}

// Choices made in the preview (a hand-picked compressor, a block marked
// not to map) are proposed again by the runs that follow: the whole case,
// a named block in another letter case, and "Last Session".
TEST_F(MapCommandTest, HandChoicesAndDoNotMapSurviveLaterRuns) {
  ASSERT_EQ(Run({"map", "ws", "--yes"}).status, 0);
  const std::string editor =
      Editor("choose.sh",
             "sed -i 's/^ *DGC CENTRIF *| K-100 |.*$/  DGC RECIP | K-100 |/; "
             "s/^ *DRB U TUBE *| E-102 |.*$/  do not map/' \"$1\"");
  const RunResult chosen = RunOnTerminal({"map", "ws"}, editor, "\n");
  ASSERT_EQ(chosen.status, 0) << chosen.out;
  const std::vector<std::string> recip = {"DGC RECIP     K-100"};
  ASSERT_EQ(Components()["K-100"], recip);
  ASSERT_EQ(Components().count("E-102"), 0u);
  const auto after_choice = Components();

  const std::vector<std::vector<std::string>> runs = {
      {"map", "ws", "--yes"},
      {"map", "ws", "--yes"},
      {"map", "ws", "k-100", "e-102", "--yes"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.size() == 3 ? "whole case" : "named in lower case");
    const RunResult r = Run(args);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("refreshed  DGC RECIP     K-100"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  created  "), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("  deleted  "), std::string::npos) << r.out;
    EXPECT_EQ(Components(), after_choice);
  }
  const RunResult preview = Run({"map", "ws", "--dry-run", "--brief"});
  EXPECT_NE(preview.out.find("map basis                 Last Mapping"), std::string::npos);
  EXPECT_NE(preview.out.find("[E-102]  Propane Chiller  (EXCHGR)\n  do not map\n"),
            std::string::npos)
      << preview.out;
  const RunResult session = Run({"map", "ws", "--basis", "Last Session", "--dry-run", "--brief"});
  EXPECT_NE(session.out.find("[E-102]  Propane Chiller  (EXCHGR)\n  do not map\n"),
            std::string::npos)
      << session.out;

  // Another basis replaces both choices: the preview lists them first, the
  // report says so for them and for no other block.
  const RunResult shown = Run({"map", "ws", "--basis", "Default", "--dry-run"});
  const std::size_t top = shown.out.find("# Replaces your earlier choice");
  ASSERT_NE(top, std::string::npos) << shown.out;
  EXPECT_LT(top, shown.out.find("[V-100]"));
  EXPECT_NE(shown.out.find("#   K-100  had: DGC RECIP | K-100\n"), std::string::npos);
  EXPECT_NE(shown.out.find("#   E-102  had: do not map\n"), std::string::npos);
  const RunResult replaced = Run({"map", "ws", "--basis", "Default", "--yes", "--json"});
  ASSERT_EQ(replaced.status, 0) << replaced.err;
  EXPECT_EQ(replaced.err, "");
  std::map<std::string, bool> flagged;
  const nlohmann::json report = nlohmann::json::parse(replaced.out);
  for (const auto& b : report.at("blocks")) {
    if (b.at("replaces_earlier_choice").get<bool>()) flagged[b.at("block")] = true;
  }
  // The columns' reboilers differ under "Default" too.
  const std::map<std::string, bool> expected = {
      {"E-102", true}, {"K-100", true}, {"T-100", true}, {"T-200", true}};
  EXPECT_EQ(flagged, expected);
  EXPECT_EQ(Components()["K-100"], std::vector<std::string>{"DGC CENTRIF   K-100"});
  EXPECT_EQ(Components()["E-102"], std::vector<std::string>{"DRB U TUBE    E-102"});
  const RunResult text = Run({"map", "ws", "--basis", "Default and Simulator Data", "--yes"});
  EXPECT_NE(text.out.find("T-100 (STAGECOL): replaces your earlier choice\n"), std::string::npos)
      << text.out;
  EXPECT_NE(text.out.find("K-100 (GASPRES):\n"), std::string::npos) << text.out;
}

TEST_F(MapCommandTest, ABlockNameResolvesToTheCaseSpelling) {
  const RunResult r = Run({"map", "ws", "k-100", "--yes", "--json"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(Components()["K-100"], std::vector<std::string>{"DGC CENTRIF   K-100"});
  EXPECT_EQ(nlohmann::json::parse(r.out).at("blocks").at(0).at("block"), "K-100");
  const RunResult unknown = Run({"map", "ws", "K-999", "--yes"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_NE(unknown.err.find("unknown block 'K-999'"), std::string::npos) << unknown.err;
}

// A run killed while the editor is open leaves its preview text in the
// workspace, private to the user; the next run says so, and --preview
// takes the text back through the editor's parser and checks.
TEST_F(MapCommandTest, APreviewLeftByAKilledRunIsTakenBack) {
  const std::string editor =
      Editor("slow.sh", std::string("sed -i 's/^ *") + kPumpLine +
                            ".*$/  DCP RECIP | P-100 |/' \"$1\"; echo EDITOR-WAITING; sleep 60");
  bool triggered = false;
  RunOnTerminalUntil(
      {"map", "ws"}, editor, "\n", "EDITOR-WAITING",
      [](pid_t pid) {
        kill(pid, SIGKILL);
        kill(-pid, SIGKILL);  // the editor too
      },
      &triggered);
  ASSERT_TRUE(triggered);
  const fs::path folder = root_ / "ws" / "previews";
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(folder)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(kept[0].filename().string().rfind("blockmap-preview-", 0), 0u);
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  EXPECT_EQ(fs::status(kept[0]).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Components().empty());

  const std::string path = "ws/previews/" + kept[0].filename().string();
  const RunResult told = Run({"map", "ws", "--dry-run"});
  EXPECT_NE(told.err.find("a preview text an earlier run left is kept in " + path +
                          "; `blockmap map ws --preview " + path + "` takes it back"),
            std::string::npos)
      << told.err;

  std::ofstream(root_ / "bad.txt") << "[P-100]\n  NOT A LINE\n";
  const RunResult bad = Run({"map", "ws", "--preview", "bad.txt"});
  EXPECT_EQ(bad.status, 1);
  EXPECT_NE(bad.err.find("blockmap: bad.txt: preview line 2: "), std::string::npos) << bad.err;
  EXPECT_NE(bad.err.find("was not taken; nothing mapped"), std::string::npos) << bad.err;
  EXPECT_TRUE(Components().empty());

  const RunResult taken = Run({"map", "ws", "--preview", path});
  ASSERT_EQ(taken.status, 0) << taken.err;
  EXPECT_EQ(taken.err.find("a preview text an earlier run left"), std::string::npos) << taken.err;
  EXPECT_EQ(Components()["P-100"], std::vector<std::string>{"DCP RECIP     P-100"});
  EXPECT_EQ(Components()["T-100"].size(), 5u);
  EXPECT_FALSE(fs::exists(kept[0]));
}

// Ctrl-C while the editor is open (here it reaches the whole terminal's
// group, the editor too) stops the run before its commit and keeps the
// text as the person left it.
TEST_F(MapCommandTest, CtrlCInTheEditorKeepsTheText) {
  const std::string editor =
      Editor("interrupt.sh", std::string("sed -i 's/^ *") + kPumpLine +
                                 ".*$/  DCP RECIP | P-100 |/' \"$1\"; kill -INT 0; sleep 1");
  const RunResult r = RunOnTerminal({"map", "ws"}, editor, "\n");
  EXPECT_EQ(r.status, 130) << r.out;
  EXPECT_NE(r.out.find("Interrupted: saved the mapping of 0 of 17 blocks"), std::string::npos)
      << r.out;
  EXPECT_TRUE(Components().empty());
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(root_ / "ws" / "previews")) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(r.out.find("your preview text is kept in ws/previews/" +
                       kept[0].filename().string()),
            std::string::npos)
      << r.out;
  EXPECT_NE(ReadFile(kept[0]).find("  DCP RECIP | P-100 |"), std::string::npos);
}

TEST_F(MapCommandTest, ASyntaxErrorNamesTheLineAndTheTextIsEditedAgain) {
  // First call: a line without separators after the pump; second call:
  // the text comes back as the user left it, and the bad line goes.
  const std::string editor =
      Editor("twice.sh",
             "if [ -f seen ]; then grep -q '^garbage$' \"$1\" && sed -i '/^garbage$/d' \"$1\"; "
             "else touch seen; sed -i '/\\[P-100\\]/a garbage' \"$1\"; fi");
  const RunResult r = RunOnTerminal({"map", "ws"}, editor, "\ny\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("expected \"MODEL | NAME | DISPLAY NAME\", got 'garbage'"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("preview line "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Edit the preview again? [Y/n]"), std::string::npos);
  EXPECT_EQ(Components()["P-100"], std::vector<std::string>{"DCP CENTRIF   P-100"});
}

TEST_F(MapCommandTest, CancellingMapsNothing) {
  struct Case {
    const char* label;
    std::string editor_body;
    std::string input;
    std::string says;
  };
  const std::vector<Case> cases = {
      {"editor fails", "exit 3", "\n", "exited with status 3"},
      {"empty file", ": > \"$1\"", "\n", "the preview is empty"},
      {"no to editing again", "echo garbage >> \"$1\"", "\nn\n", "your text is kept in"},
      {"q at the options", "exit 0", "q\n", "cancelled"},
  };
  // The cases share one workspace, so each must leave it unmapped for the next one's check to mean
  // anything. The script file is overwritten each time.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    const RunResult r = RunOnTerminal({"map", "ws"}, Editor("cancel.sh", c.editor_body), c.input);
    EXPECT_EQ(r.status, 3) << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    EXPECT_TRUE(Components().empty());
  }
}

TEST_F(MapCommandTest, ThePromptChangesAFieldByItsLetter) {
  // b: the next basis ("Last Mapping"), s: size after mapping.
  const RunResult r =
      RunOnTerminal({"map", "ws", "--json"}, Editor("keep.sh", "exit 0"), "b\ns\nx\n\n");
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_NE(r.out.find("map basis                 Last Mapping"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("size after mapping        yes"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("Unknown choice 'x'"), std::string::npos) << r.out;
  EXPECT_EQ(Components()["KT-100"], std::vector<std::string>{"DTURTURBOEXP  KT-100"});
  const RunResult dump = Run({"dump", "ws/PLANT/BASE/proj.rmq", "--json"});
  EXPECT_NE(dump.out.find("Sized Equipments"), std::string::npos);
}

TEST_F(MapCommandTest, SecondRunOnLastMappingCreatesAndDeletesNothing) {
  ASSERT_EQ(Run({"map", "ws", "--yes"}).status, 0);
  const auto before = Components();
  const RunResult again = Run({"map", "ws", "--basis", "Last Mapping", "--yes", "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  const auto report = nlohmann::json::parse(again.out);
  EXPECT_EQ(report.at("totals").at("created"), 0);
  EXPECT_EQ(report.at("totals").at("deleted"), 0);
  // CompareRuns counts a component as refreshed when its block's set of names is unchanged and the
  // run touched it; here that holds for 23 components.
  EXPECT_EQ(report.at("totals").at("refreshed"), 23);
  EXPECT_EQ(Components(), before);
}

// A run over many blocks reads their mappings and last mappings in one read
// each: the report still gives every block its own components and its own
// earlier choice, names in any letter case included.
TEST_F(MapCommandTest, AReportOverManyBlocksGivesEachBlockItsOwnComponents) {
  nlohmann::json blocks = nlohmann::json::array();
  for (int i = 0; i < 400; ++i) {
    blocks.push_back({{"name", (i % 2 == 0 ? "P-" : "p-") + std::to_string(1000 + i)},
                      {"model", i % 3 == 0 ? "VALVE" : "PUMP"}});
  }
  std::ofstream(root_ / "many.json") << nlohmann::json{{"blocks", blocks}}.dump();
  ASSERT_EQ(Run({"init", "many", "--case", (root_ / "many.json").string()}).status, 0);
  auto listed = [](const nlohmann::json& names) { return names.get<std::vector<std::string>>(); };

  const RunResult first = Run({"map", "many", "--yes", "--json"});
  ASSERT_EQ(first.status, 0) << first.err;
  const auto mapped = Components("many");
  ASSERT_EQ(mapped.size(), 266u);
  const nlohmann::json first_report = nlohmann::json::parse(first.out);
  for (const auto& r : first_report.at("blocks")) {
    const std::string block = r.at("block");
    SCOPED_TRACE(block);
    const auto it = mapped.find(block);
    EXPECT_EQ(listed(r.at("created")), it == mapped.end() ? std::vector<std::string>() : it->second);
    EXPECT_TRUE(r.at("deleted").empty());
  }

  // One block's mapping taken away: the next run creates only its components.
  ASSERT_EQ(Run({"delete", "many", "p-1001"}).status, 0);
  const RunResult again = Run({"map", "many", "--yes", "--json"});
  ASSERT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Components("many"), mapped);
  const nlohmann::json again_report = nlohmann::json::parse(again.out);
  for (const auto& r : again_report.at("blocks")) {
    const std::string block = r.at("block");
    SCOPED_TRACE(block);
    const auto it = mapped.find(block);
    const std::vector<std::string> own =
        it == mapped.end() ? std::vector<std::string>() : it->second;
    EXPECT_TRUE(r.at("deleted").empty());
    EXPECT_FALSE(r.at("replaces_earlier_choice"));
    if (block == "p-1001") {
      EXPECT_EQ(listed(r.at("created")), own);
    } else {
      EXPECT_TRUE(r.at("created").empty());
      std::vector<std::string> stayed = listed(r.at("refreshed"));
      for (const std::string& c : listed(r.at("kept"))) stayed.push_back(c);
      EXPECT_EQ(stayed, own);
    }
  }
}

TEST_F(MapCommandTest, DryRunChangesNoFile) {
  ASSERT_EQ(Run({"map", "ws", "--yes"}).status, 0);
  const auto before = Files();
  const RunResult r = Run({"map", "ws", "--dry-run", "--brief", "--basis", "Default"});
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_NE(r.out.find("map basis                 Default\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("[T-100]  Demethanizer  (STAGECOL)\n  configuration: STANDARD COLUMN"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("nothing in workspace 'ws' was changed"), std::string::npos);
  EXPECT_EQ(Files(), before);

  // With --json the same preview comes as JSON alone, each block that
  // would get nothing with its reason.
  const RunResult j = Run({"map", "ws", "--dry-run", "--json", "--basis", "Default"});
  ASSERT_EQ(j.status, 0) << j.err;
  const nlohmann::json dry = nlohmann::json::parse(j.out);
  EXPECT_EQ(dry.at("result"), "dry run");
  EXPECT_EQ(dry.at("basis"), "Default");
  std::map<std::string, nlohmann::json> by_block;
  for (const auto& b : dry.at("blocks")) by_block[b.at("block")] = b;
  EXPECT_EQ(by_block.at("T-100").at("configuration"), "STANDARD COLUMN");
  EXPECT_EQ(by_block.at("T-100").at("components").size(), 5u);
  EXPECT_EQ(by_block.at("FV-100").at("status"), "pipework");
  EXPECT_TRUE(by_block.at("FV-100").at("components").empty());
  EXPECT_EQ(by_block.at("P-100").at("components").at(0).at("model"), "DCP CENTRIF");
  EXPECT_EQ(Files(), before);
}

// The preview as a person edits it, comments and all, in an editor named
// "vi" (so that it is opened at the first bad line): a first save with two
// unknown codes (one a near miss) and a lower-case code lists both faults
// at once and reopens at the first; the second changes only T-200's
// configuration, which reopens with that configuration's equipment; the
// third saves as shown. A project code is taken like a built-in one.
TEST_F(MapCommandTest, TheEditorShowsTheProposalAndChecksEveryCode) {
  fs::create_directories(root_ / "bin");
  const std::string vi = (root_ / "bin" / "vi").string();
  std::ofstream(vi) << "#!/bin/sh\n"
                       "n=$(cat round 2>/dev/null || echo 0); echo $((n + 1)) > round\n"
                       "case \"$1\" in +*) echo \"$1\" >> opened-at; shift ;;"
                       " *) echo none >> opened-at ;; esac\n"
                       "f=\"$1\"; cp \"$f\" \"shown-$n\"\n"
                       "case $n in\n"
                       "0) sed -i -e 's/^ *DCP CENTRIF *| P-100 |/  DCP CENTRIFF | P-100 |/'"
                       " -e 's/^ *DVT CYLINDER *| V-100 |/  NONSENSE CODE | V-100 |/'"
                       " -e 's/^ *DVT CYLINDER *| V-101 |/  dvt cylinder | V-101 |/'"
                       " -e 's/^ *DGC CENTRIF *| K-100 |/  DGC RECIP | K-100 |/' \"$f\" ;;\n"
                       "1) sed -i -e 's/^ *DCP CENTRIFF *|/  DCP CENTRIF |/'"
                       " -e 's/^ *NONSENSE CODE *|/  DVT CYLINDER |/'"
                       " -e 's/configuration: COLUMN UNITS STANDARD/configuration: column units"
                       " stripper/' \"$f\" ;;\n"
                       "esac\n";
  fs::permissions(vi, fs::perms::owner_all);
  const RunResult r = RunOnTerminal({"map", "ws"}, vi, "\ny\n");
  ASSERT_EQ(r.status, 0) << r.out;

  // What the person saw: the data, the reason, the alternatives, the codes'
  // descriptions, all as comments.
  const std::string shown = ReadFile(root_ / "shown-0");
  for (const char* part :
       {"[T-200]  Deethanizer  (COLUMN UNITS)\n  # data: ", "SECTION DIAMETERS 2 = 7.00",
        "# why: configuration COLUMN UNITS STANDARD; tower (COLUMN UNITS): a section differs",
        "# also: configuration COLUMN UNITS STRIPPER: DTW TRAYED tower, DRB KETTLE reb",
        "# also: DTW TRAYED (tower): trayed tower of one diameter",
        "DDDTTRAYED     | T-200-tower | Deethanizer-tower   # trayed tower with sections",
        "# why: pipework, VALVE has no equipment of its own"}) {
    EXPECT_NE(shown.find(part), std::string::npos) << part << "\n" << shown;
  }
  // Both faults of the first save at once, with suggestions, and the editor
  // opened again at the first of them.
  const std::size_t p100 = shown.find("DCP CENTRIF    | P-100 |");
  const std::size_t v100 = shown.find("DVT CYLINDER   | V-100 |");
  ASSERT_NE(p100, std::string::npos);
  const auto line_of = [&shown](std::size_t at) {
    return static_cast<std::size_t>(std::count(shown.begin(), shown.begin() + at, '\n') + 1);
  };
  const std::size_t first = std::min(line_of(p100), line_of(v100));
  EXPECT_NE(r.out.find("preview line " + std::to_string(line_of(p100)) +
                       ": unknown equipment code 'DCP CENTRIFF'; did you mean 'DCP CENTRIF'"),
            std::string::npos)
      << r.out;
  EXPECT_NE(r.out.find("preview line " + std::to_string(line_of(v100)) +
                       ": unknown equipment code 'NONSENSE CODE'; `blockmap codes` lists"),
            std::string::npos)
      << r.out;
  const std::string again = "Edit the preview again?";
  EXPECT_EQ(r.out.find(again), r.out.rfind(again)) << "one round for both faults\n" << r.out;
  // The configuration changed alone: its equipment shown before it is mapped.
  EXPECT_NE(r.out.find("block T-200 now has configuration COLUMN UNITS STRIPPER: its equipment "
                       "is shown; save again to map it"),
            std::string::npos)
      << r.out;
  const std::string reproposed = ReadFile(root_ / "shown-2");
  const std::size_t t200 = reproposed.find("[T-200]");
  ASSERT_NE(t200, std::string::npos);
  const std::string section = reproposed.substr(t200, reproposed.find("\n[", t200 + 1) - t200);
  EXPECT_NE(section.find("configuration: COLUMN UNITS STRIPPER\n"
                         "  DTW TRAYED     | T-200-tower | Deethanizer-tower"),
            std::string::npos)
      << section;
  EXPECT_NE(section.find("  DRB KETTLE     | T-200-reb | Deethanizer-reb"), std::string::npos);
  EXPECT_EQ(section.find("T-200-cond"), std::string::npos) << section;
  // Opened first at the top, then at the first fault, then at T-200.
  const std::size_t t200_line =
      static_cast<std::size_t>(std::count(reproposed.begin(), reproposed.begin() + t200, '\n') + 1);
  EXPECT_EQ(ReadFile(root_ / "opened-at"),
            "none\n+" + std::to_string(first) + "\n+" + std::to_string(t200_line) + "\n");

  // What was created: the stripper's two pieces, the catalogue's spelling,
  // the project's compressor.
  auto after = Components();
  EXPECT_EQ(after["T-200"],
            (std::vector<std::string>{"DTW TRAYED    T-200-tower", "DRB KETTLE    T-200-reb"}));
  EXPECT_EQ(after["V-101"], std::vector<std::string>{"DVT CYLINDER  V-101"});
  EXPECT_EQ(after["K-100"], std::vector<std::string>{"DGC RECIP     K-100"});
  EXPECT_EQ(after["P-100"], std::vector<std::string>{"DCP CENTRIF   P-100"});
}

TEST_F(MapCommandTest, NoMappableBlockExitsFour) {
  std::ofstream(root_ / "odd.json")
      << R"({"blocks": [{"name": "X-1", "model": "ODD", "class_id": 999}]})";
  ASSERT_EQ(Run({"init", "odd", "--case", "odd.json"}).status, 0);
  // Init accepts the unknown class; only mapping turns it down. The session then returns -1, which
  // RunMap reports as status 4 rather than the general error status 1.
  const RunResult r = Run({"map", "odd", "X-1"});
  EXPECT_EQ(r.status, 4);
  EXPECT_NE(r.err.find("Unsupported blocks!"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("no block of the selection can be mapped"), std::string::npos) << r.err;
}

}  // namespace

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::RunResult;

// A case of `n` pumps: long enough a run to stop part way.
std::string ManyPumps(int n) {
  std::string json = R"({"blocks": [)";
  for (int i = 0; i < n; ++i) {
    json += std::string(i == 0 ? "" : ",") + R"({"name": "P-)" + std::to_string(i) +
            R"(", "model": "PUMP", "flowsheet": "AREA"})";
  }
  return json + "]}";
}

class InterruptedMapTest : public CommandTest {
 protected:
  // Blocks with components, from `show --json`.
  std::size_t MappedBlocks(const std::string& ws) {
    const RunResult show = Run({"show", ws, "--json"});
    EXPECT_EQ(show.status, 0) << show.err;
    std::size_t mapped = 0;
    const nlohmann::json shown = nlohmann::json::parse(show.out);
    for (const auto& b : shown.at("blocks")) {
      if (!b.at("components").empty()) ++mapped;
    }
    return mapped;
  }
};

// SIGINT or SIGTERM while the commit runs (seen on its progress line): the
// batches committed so far stay and are counted in the message, the exit
// status is 130, and a rerun maps the rest. Without a terminal there is no
// progress line.
TEST_F(InterruptedMapTest, ASignalKeepsTheCommittedBatchesAndARerunFinishes) {
  constexpr int kBlocks = 2000;
  std::ofstream(root_ / "big.json") << ManyPumps(kBlocks);
  const std::pair<const char*, int> signals[] = {{"SIGINT", SIGINT}, {"SIGTERM", SIGTERM}};
  for (const auto& [label, signal_number] : signals) {
    SCOPED_TRACE(label);
    const std::string ws = std::string("big-") + label;
    ASSERT_EQ(Run({"init", ws, "--case", "big.json"}).status, 0);
    bool triggered = false;
    // The signal comes with the commit's first line that shows its rate
    // (its first line, "0 of N", has none).
    const auto committing_with_rate = [](const std::string& out) {
      const std::size_t at = out.rfind("Committing: ");
      return at != std::string::npos && out.find(" blocks/s", at) != std::string::npos;
    };
    const RunResult r = RunOnTerminalWhen(
        {"map", ws, "--yes"}, "true", "", committing_with_rate,
        [sig = signal_number](pid_t pid) { kill(pid, sig); }, &triggered);
    ASSERT_TRUE(triggered) << "no progress line of the commit: " << r.out;
    EXPECT_EQ(r.status, 130) << r.out;
    EXPECT_NE(r.out.find(" blocks/s, about "), std::string::npos) << r.out;
    const std::string says = "Interrupted: saved the mapping of ";
    const std::size_t at = r.out.find(says);
    ASSERT_NE(at, std::string::npos) << r.out;
    const std::size_t saved = std::stoul(r.out.substr(at + says.size()));
    EXPECT_NE(r.out.find(" of " + std::to_string(kBlocks) + " blocks; run `blockmap map " + ws +
                         "` again to finish"),
              std::string::npos)
        << r.out;
    EXPECT_LT(saved, static_cast<std::size_t>(kBlocks));
    EXPECT_EQ(MappedBlocks(ws), saved);

    const RunResult rerun = Run({"map", ws, "--yes"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(rerun.err.find("blocks/s"), std::string::npos) << rerun.err;
    EXPECT_NE(rerun.out.find(std::to_string(kBlocks - saved) + " created, " +
                             std::to_string(saved) + " refreshed"),
              std::string::npos)
        << rerun.out.substr(rerun.out.rfind('\n', rerun.out.size() - 2));
  }
}

}  // namespace
