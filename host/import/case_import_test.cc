// The JSON case importer: what it writes, and bad files rejected whole.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "host/case_import.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/records_json.h"
#include "host/services.h"
#include "host/simcase.h"
#include "host/workspace.h"
#include "store/store_faults.h"
#include "testing/fixtures.h"
#include "testing/store_files.h"

namespace {

using blockmap_testing::kProject;
using blockmap_testing::kScenario;

// Items() is compared with a plain vector, so a test that goes through this helper fixes the order
// of the slots as well as their names.
std::vector<std::string> Slots(const char* type, const char* object) {
  CtvGenericObject handle(0, type, object, 0);
  CStrList names;
  handle.GetSlots(names);
  return names.Items();
}

// The value lands in a local buffer of 1,024 characters, so use this helper for short slots only.
// A list slot comes back as one text with its items separated by newlines.
std::string Text(const char* type, const char* object, const char* slot) {
  char out[1024];
  _tv_ld_10(type, object, slot, out, "");
  return out;
}

// Adds nothing to the base fixture and only gives these tests their own suite name; scenario_dir_
// and workspace_ are inherited from ScenarioTest.
class CaseImportTest : public blockmap_testing::ScenarioTest {};

// One block carries each accepted parameter shape (text, number, value with units, list) and both
// port shapes (a list and a bare text), so one import exercises all these conversions and the
// order in which their slots are laid down.
TEST_F(CaseImportTest, BlockSlotsFollowTheFileInOrder) {
  ImportCase(R"json({
    "blocks": [{"name": "T-100", "model": "COLUMN UNITS", "unitop_id": "U-7",
                "display_name": "Main tower", "flowsheet": "FRACTIONATION", "hidden": true,
                "params": {"DESIGN DIAMETER": "T-100 DIAMETERS", "NUMBER OF STAGES": 20,
                           "FILTER AREA": {"value": 100, "units": "SQFT"}, "TAGS": ["a", "b"]},
                "ports": {"FEED": ["F1"], "EXIT STREAM": "D1"},
                "ee_mapping": ["DTW TRAYED    T-100-tower"], "ee_configuration": "STD"}],
    "streams": [{"name": "F1"}, {"name": "D1"}],
    "lists": {"T-100 DIAMETERS": {"1": "5.00", "2": 5.005}}
  })json");
  // Parameters keep the order of the file: FILTER AREA follows NUMBER OF STAGES, which sorting
  // would reverse. The importer's own slots stand around them in a fixed order, so "Display Name"
  // comes after the parameters although the file gives display_name before them. "Exit stream" has
  // no key of its own in the file; it accompanies the EXIT STREAM port.
  EXPECT_EQ(Slots("proc", "T-100"),
            (std::vector<std::string>{"ITEM MODEL", "__CLASS_ID__", "__UNITOP_GUID",
                                      "HIDE DURING MAP", "__PARENT_FLOWSHEET__", "DESIGN DIAMETER",
                                      "NUMBER OF STAGES", "FILTER AREA", "TAGS", "Display Name",
                                      "__PORT__FEED", "__PORT__EXIT STREAM", "Exit stream",
                                      "__EE_MAPPING__", "__EE_CONFIG__"}));
  EXPECT_EQ(Text("proc", "T-100", "ITEM MODEL"), "COLUMN UNITS");
  EXPECT_EQ(Text("proc", "T-100", "__CLASS_ID__"), "405");
  // The JSON boolean is stored as the text "yes" or "no"; a block without "hidden" gets "no", as
  // the next test checks.
  EXPECT_EQ(Text("proc", "T-100", "HIDE DURING MAP"), "yes");
  EXPECT_EQ(Text("proc", "T-100", "TAGS"), "a\nb");

  double area = 0;
  // The file gives the unit as SQFT and the read asks for SF. Getting 100 back unchanged shows
  // that the two spellings count as one unit and no conversion factor is applied.
  EXPECT_TRUE(ob_get_and_adjust("proc", "T-100", "FILTER AREA", &area, "SF"));
  EXPECT_DOUBLE_EQ(area, 100);

  // The named list: one text slot per key, in order.
  EXPECT_EQ(Slots("proc", "T-100 DIAMETERS"), (std::vector<std::string>{"1", "2"}));
  // A value given as text is stored character for character, so "5.00" keeps its zeros, while the
  // JSON number 5.005 is turned into the text "5.005".
  EXPECT_EQ(Text("proc", "T-100 DIAMETERS", "1"), "5.00");
  EXPECT_EQ(Text("proc", "T-100 DIAMETERS", "2"), "5.005");

  // The display name under the block name and the unit-op id.
  char display[256];
  EXPECT_TRUE(DisplayMapper::GetNodeData("T-100", display));
  EXPECT_STREQ(display, "Main tower");
  // The file spells the id "U-7"; the lower-case lookup shows that letter case does not matter
  // here.
  EXPECT_TRUE(DisplayMapper::GetNodeData("u-7", display));
  EXPECT_STREQ(display, "Main tower");

  // The stored mapping.
  CtvSimulationOp op(0, "proc", "T-100", 0);
  // An ASSERT, because the mapping calls below are of no use on an invalid handle.
  ASSERT_TRUE(op.IsValid());
  CtvString mapping;
  char configuration[256];
  // The file gives the mapping as a list of one item, and it comes back as that bare text with its
  // run of four blanks intact.
  EXPECT_TRUE(op.GetEEMapping(mapping, configuration));
  EXPECT_STREQ(mapping, "DTW TRAYED    T-100-tower");
  EXPECT_STREQ(configuration, "STD");

  // The flowsheet became an area; the miscellaneous area is always there.
  EXPECT_TRUE(CtvProjectObject("FRACTIONATION", kTvClassArea, &project(), 0).IsValid());
  EXPECT_TRUE(
      CtvProjectObject("Miscellaneous Flowsheet Area", kTvClassArea, &project(), 0).IsValid());
}

// B1 leaves the flowsheet key out and B2 gives an empty text. B1 is checked through the stored
// slot and B2 through the case object's own call, so both ways of saying "no flowsheet" are
// covered.
TEST_F(CaseImportTest, ABlockWithoutFlowsheetSitsInTheTopLevelFlowsheet) {
  ImportCase(R"({"blocks": [{"name": "B1", "model": "HEATER"},
                            {"name": "B2", "model": "HEATER", "flowsheet": ""}]})");
  EXPECT_EQ(Text("proc", "B1", "__PARENT_FLOWSHEET__"), "_other_object_");
  EXPECT_EQ(Text("proc", "B1", "HIDE DURING MAP"), "no");
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  CtvSimCaseObject b2("B2", kTvClassBlock, &sim_case, 0);
  // Filled beforehand so that the empty text checked below can only come from the call, which
  // clears the buffer even though it returns 0.
  char flowsheet[64] = "unchanged";
  EXPECT_EQ(b2.GetParentFlowsheet(flowsheet), 0);
  EXPECT_STREQ(flowsheet, "");
}

TEST_F(CaseImportTest, SubstitutionsAndTheirObjects) {
  ImportCase(R"({"blocks": [{"name": "B1A", "model": "HEATER"}, {"name": "B1B", "model": "COOLER"}],
                 "substitutions": {"B1": ["B1A", "B1B"]}})");
  // Substitutions take two levels. The parent object has one slot per replaced name, and the name
  // of that slot (the prefix followed by "B1") is also the name of a second object, whose slots
  // list the alternatives in file order.
  EXPECT_EQ(Slots("proc", "_substitute_parent_object_"),
            (std::vector<std::string>{"__&&_substitute___B1"}));
  EXPECT_EQ(Slots("proc", "__&&_substitute___B1"), (std::vector<std::string>{"B1A", "B1B"}));
}

TEST_F(CaseImportTest, ImportingReplacesThePreviousCase) {
  ImportCase(R"({"blocks": [{"name": "OLD", "model": "HEATER", "display_name": "Old one"}],
                 "streams": [{"name": "S-OLD"}]})");
  // The module keeps its user-interaction setting in "proc"; it survives.
  _tv_af3_18("proc", "equipment information", "user interaction", "c", "yes", 0);
  // The importer tells case objects from module objects by the "Objects" list of the case index in
  // "proc": objects listed there are dropped, the others are carried over. The setting above was
  // written directly and not by an import, so it is not on that list.
  ImportCase(R"({"blocks": [{"name": "NEW", "model": "COOLER"}]})");
  EXPECT_FALSE(_tv_ld_27("proc", "OLD"));
  EXPECT_FALSE(_tv_ld_27("proc", "S-OLD"));
  EXPECT_TRUE(_tv_ld_27("proc", "NEW"));
  EXPECT_EQ(Text("proc", "equipment information", "user interaction"), "yes");
  char display[64];
  // Display names live in "dispmap", not in "proc". The importer deletes and recreates their
  // object there, so a name from the previous case cannot outlive its block.
  EXPECT_FALSE(DisplayMapper::GetNodeData("OLD", display));
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  CStrList blocks;
  // Reads the blocks through a case handle as well, so the list of unit operations must hold
  // exactly the new block and no leftover of the old one.
  sim_case.GetUnitOps(blocks);
  EXPECT_EQ(blocks.Items(), (std::vector<std::string>{"NEW"}));
}

// KEEP stands for the previous case. It is imported once and must still be there after each bad
// row, since the whole case is checked before the first write.
TEST_F(CaseImportTest, ABadFileIsRejectedWholeAndNamesWhereItIsBad) {
  ImportCase(R"({"blocks": [{"name": "KEEP", "model": "HEATER"}]})");
  struct Case {
    const char* what;
    // A std::string and not a plain pointer, because the rows that test name lengths build their
    // text by concatenation.
    std::string json;
    // The expected start of the message; a row may leave out the tail, such as the JSON parser's
    // own wording. Positions count from 1: in the syntax row the second comma is character 19 of
    // the third line. Lengths are checked in two steps: a flowsheet name of 256 characters fails
    // the general limit of 255, while one of 255 or 247 passes that and fails the flowsheet limit
    // of 246, since 246 + 9 = 255.
    const char* error;
  } cases[] = {
      {"syntax error", "{\n  \"blocks\": [\n    {\"name\": \"B1\",, }\n  ]\n}",
       "case.json: line 3, column 19: "},
      {"missing model", R"({"blocks": [{"name": "B1", "model": "HEATER"}, {"name": "B2"}]})",
       "case.json: blocks[1]: a block needs a \"model\""},
      {"block without name", R"({"blocks": [{"model": "HEATER"}]})",
       "case.json: blocks[0]: a \"name\" is needed"},
      {"unknown port stream",
       R"({"blocks": [{"name": "B1", "model": "PUMP", "ports": {"INLET STREAM": ["S1", "S9"]}}],
           "streams": [{"name": "S1"}]})",
       "case.json: blocks[0].ports.INLET STREAM[1]: unknown stream \"S9\""},
      {"bad parameter type",
       R"({"streams": [{"name": "S1", "params": {"PRESSURE": {"amount": 3}}}]})",
       "case.json: streams[0].params.PRESSURE: expected a text, a number, a list or "
       "{\"value\", \"units\"}"},
      {"boolean parameter", R"({"blocks": [{"name": "B1", "model": "X", "params": {"ON": true}}]})",
       "case.json: blocks[0].params.ON: expected a text, a number, a list or "
       "{\"value\", \"units\"}"},
      {"duplicate block",
       R"({"blocks": [{"name": "B1", "model": "X"}, {"name": "b1", "model": "X"}]})",
       "case.json: blocks[1].name: \"b1\" is used twice"},
      {"block and stream of one name",
       R"({"blocks": [{"name": "B1", "model": "X"}], "streams": [{"name": "B1"}]})",
       "case.json: streams[0].name: \"B1\" is used twice"},
      {"unknown member", R"({"hierarchies": [{"name": "H", "members": ["NOPE"]}]})",
       "case.json: hierarchies[0].members[0]: unknown block \"NOPE\""},
      {"reserved slot",
       R"({"blocks": [{"name": "B1", "model": "X", "params": {"item model": "Y"}}]})",
       "case.json: blocks[0].params.item model: this slot is written by the importer itself"},
      {"name with a newline", R"({"blocks": [{"name": "B\n1", "model": "X"}]})",
       "case.json: blocks[0].name: a name cannot hold control characters"},
      {"flowsheet named like a host list",
       R"({"blocks": [{"name": "B1", "model": "X", "flowsheet": "Sized Equipments"}]})",
       "case.json: flowsheet \"Sized Equipments\" has a name the host keeps for itself"},
      {"unknown key", R"({"blocks": [{"name": "B1", "model": "X", "prams": {}}]})",
       "case.json: blocks[0]: unknown key \"prams\""},
      // Slot names, keys and display names go into newline-separated lists.
      {"parameter name with a newline",
       R"({"blocks": [{"name": "B1", "model": "X", "params": {"A\nB": "1"}}]})",
       "case.json: blocks[0].params.A\nB: a name cannot hold control characters"},
      {"port name with a newline",
       R"({"blocks": [{"name": "B1", "model": "X", "ports": {"IN\nLET": ["S1"]}}],
           "streams": [{"name": "S1"}]})",
       "case.json: blocks[0].ports.IN\nLET: a name cannot hold control characters"},
      {"display name with a newline",
       R"({"blocks": [{"name": "B1", "model": "X", "display_name": "Feed\nHeater"}]})",
       "case.json: blocks[0].display_name: a name cannot hold control characters"},
      {"stream display name with a newline",
       R"({"blocks": [{"name": "B1", "model": "X"}],
           "streams": [{"name": "S1", "display_name": "Feed\ngas"}]})",
       "case.json: streams[0].display_name: a name cannot hold control characters"},
      {"configuration with a newline",
       R"({"blocks": [{"name": "B1", "model": "X", "ee_configuration": "STD\nX"}]})",
       "case.json: blocks[0].ee_configuration: a name cannot hold control characters"},
      {"list key with a newline",
       R"({"blocks": [{"name": "B1", "model": "X"}], "lists": {"L": {"1\n2": "5"}}})",
       "case.json: lists.L.1\n2: a name cannot hold control characters"},
      {"display-name key with a newline",
       R"({"blocks": [{"name": "B1", "model": "X"}], "display_names": {"B\n1": "x"}})",
       "case.json: display_names.B\n1: a name cannot hold control characters"},
      {"display-name text with a newline",
       R"({"blocks": [{"name": "B1", "model": "X"}], "display_names": {"B1": "x\ny"}})",
       "case.json: display_names.B1: a name cannot hold control characters"},
      {"number out of range",
       R"({"blocks": [{"name": "B1", "model": "X", "params": {"P": 1e999}}]})",
       "case.json: number overflow"},
      // Names the module's buffers cannot carry, or that show as nothing.
      {"block name of 256 characters",
       R"({"blocks": [{"name": ")" + std::string(256, 'B') + R"(", "model": "X"}]})",
       "case.json: blocks[0].name: a name is at most 255 characters long (256 given)"},
      {"stream name of 256 characters",
       R"({"blocks": [{"name": "B1", "model": "X"}], "streams": [{"name": ")" +
           std::string(256, 'S') + R"("}]})",
       "case.json: streams[0].name: a name is at most 255 characters long"},
      {"flowsheet name of 256 characters",
       R"({"blocks": [{"name": "B1", "model": "X", "flowsheet": ")" + std::string(256, 'F') +
           R"("}]})",
       "case.json: blocks[0].flowsheet: a name is at most 255 characters long"},
      // A flowsheet's area is "__AREA__<name> ": 9 characters more.
      {"flowsheet name of 247 characters",
       R"({"blocks": [{"name": "B1", "model": "X", "flowsheet": ")" + std::string(247, 'F') +
           R"("}]})",
       "case.json: blocks[0].flowsheet: a flowsheet name is at most 246 characters long (247 "
       "given)"},
      {"hierarchy in a flowsheet of 255 characters",
       R"({"blocks": [{"name": "B1", "model": "X"}],
           "hierarchies": [{"name": "H", "members": ["B1"], "flowsheet": ")" +
           std::string(255, 'F') + R"("}]})",
       "case.json: hierarchies[0].flowsheet: a flowsheet name is at most 246 characters long"},
      {"name with DEL", R"({"blocks": [{"name": "B\u007f1", "model": "X"}]})",
       "case.json: blocks[0].name: a name cannot hold control characters"},
      {"name with a C1 control", R"({"blocks": [{"name": "B\u00851", "model": "X"}]})",
       "case.json: blocks[0].name: a name cannot hold control characters"},
      {"name of blanks only", R"({"blocks": [{"name": "   ", "model": "X"}]})",
       "case.json: blocks[0].name: a name cannot be made only of blanks"},
      {"stream name of blanks only",
       R"({"blocks": [{"name": "B1", "model": "X"}], "streams": [{"name": " "}]})",
       "case.json: streams[0].name: a name cannot be made only of blanks"},
      {"key given twice",
       R"({"blocks": [{"name": "B1", "model": "X", "params": {"A": "1", "A": "3"}}]})",
       "case.json: key \"A\" appears twice in one JSON object"},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(host::ImportCaseText(c.json, "case.json", &error)) << c.what;
    // rfind with position 0 can match only at the very start, so this is a prefix test; anything
    // else gives npos.
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
    EXPECT_TRUE(_tv_ld_27("proc", "KEEP")) << c.what;
    // Many of the rows name their block B1, so finding it would mean that part of a rejected case
    // was written.
    EXPECT_FALSE(_tv_ld_27("proc", "B1")) << c.what;
  }
}

// The lists are read an item at a time in file order; the error reported
// is still the first in the case's order: the shape and names of every
// list before any field, blocks before streams.
TEST_F(CaseImportTest, ErrorsFollowTheCaseNotTheFileOrder) {
  // The importer goes through the text once to register names and again to build fields, so a
  // fault in a name or in the shape of an item wins over a field fault that stands earlier in the
  // file. In the last row blocks[0] refers to the unknown stream S9, yet the misspelt key in
  // streams[1] is what gets reported. The first row shows that a stream takes the blame for a
  // shared name even when it comes first.
  struct Case {
    const char* what;
    const char* json;
    const char* error;
  } cases[] = {
      {"a stream before the block of its name",
       R"({"streams": [{"name": "B1"}], "blocks": [{"name": "b1", "model": "X"}]})",
       "case.json: streams[0].name: \"B1\" is used twice"},
      {"an unknown top-level key after the lists",
       R"({"blocks": [{"name": "B1"}], "extra": 1})",
       "case.json: (top level): unknown key \"extra\""},
      {"a bad stream before a bad block",
       R"({"streams": [{"name": "S1", "params": {"P": true}}], "blocks": [{"name": "B1"}]})",
       "case.json: blocks[0]: a block needs a \"model\""},
      {"a late bad name before an early bad field",
       R"({"blocks": [{"name": "B1", "model": "X", "ports": {"IN": ["S9"]}}],
           "streams": [{"name": "S1"}, {"nme": "S2"}]})",
       "case.json: streams[1]: unknown key \"nme\""},
  };
  for (const Case& c : cases) {
    std::string error;
    EXPECT_FALSE(host::ImportCaseText(c.json, "case.json", &error)) << c.what;
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << c.what << ": " << error;
  }
}

// An object the module keeps in "proc" cannot share its name with an
// object of the new case; the import then writes nothing.
TEST_F(CaseImportTest, ABlockNamedAsAKeptObjectImportsNothing) {
  ImportCase(R"({"blocks": [{"name": "OLD", "model": "HEATER"}]})");
  // Written directly, so the case index does not list it and the next import has to keep it.
  _tv_ld_13("proc", "MODULE SETTINGS", "MODE", "fast");
  std::string error;
  EXPECT_FALSE(host::ImportCaseText(R"({"blocks": [{"name": "module settings", "model": "X"}]})",
                                    "case.json", &error));
  // The whole message is compared here. It quotes the name as the new case spells it, not as the
  // kept object does.
  EXPECT_EQ(error,
            "case.json: object \"module settings\": appears twice (names match without "
            "regard to letter case)");
  // The clash is looked for after the kept objects are worked out but before "proc" is replaced,
  // which is why OLD is still there.
  EXPECT_TRUE(_tv_ld_27("proc", "OLD"));
  EXPECT_EQ(Text("proc", "MODULE SETTINGS", "MODE"), "fast");
}

// A record file that cannot take its part of the case stops the import
// before anything is written: the previous case stays whole.
TEST_F(CaseImportTest, ADamagedProjectFileImportsNothing) {
  // Each round damages one of the two files that the importer loads for update before it writes
  // "proc". The round starts with an import of its own, so KEEP and its area are in place whatever
  // the round before did.
  for (const char* file : {"proj", "dispmap"}) {
    ImportCase(R"({"blocks": [{"name": "KEEP", "model": "HEATER", "flowsheet": "OLD AREA"}]})");
    // The files are closed before the store is copied and altered on disk, so that the import
    // below has to open the altered one.
    host::CloseAllRecordFiles();
    const std::string store = blockmap_testing::StoreFile(scenario_dir_);
    const std::string saved = store + ".saved";
    std::filesystem::copy_file(store, saved, std::filesystem::copy_options::overwrite_existing);
    blockmap_testing::MakeRecordFileForeign(scenario_dir_, file);
    std::string error;
    EXPECT_FALSE(host::ImportCaseText(
        R"({"blocks": [{"name": "NEW", "model": "COOLER", "flowsheet": "NEW AREA"}]})", "case.json",
        &error))
        << file;
    // The message has to name the file that could not be loaded, so that a user can tell which of
    // the record files is at fault.
    EXPECT_NE(error.find(std::string(file) + ".rmq"), std::string::npos) << error;
    EXPECT_TRUE(_tv_ld_27("proc", "KEEP")) << file;
    EXPECT_FALSE(_tv_ld_27("proc", "NEW")) << file;
    host::CloseAllRecordFiles();
    // Puts the saved store back over the damaged one and uses up the copy. The check on "proj" has
    // to wait for this, because in the first round that file is the damaged one.
    std::filesystem::rename(saved, store);
    EXPECT_FALSE(_tv_ld_27("proj", "NEW AREA")) << file;
  }
}

// The case goes into "proc" in several writes inside one transaction: a
// write that fails after the first ones leaves the previous case whole.
TEST_F(CaseImportTest, AWriteThatFailsLateImportsNothing) {
  ImportCase(R"({"blocks": [{"name": "KEEP", "model": "HEATER"}]})");
  // Closed before the fork, so that parent and child do not share open record files.
  host::CloseAllRecordFiles();
  std::string json = R"({"blocks": [)";
  // 3,000 blocks with a note of 2,000 characters make 6,000,000 characters of notes alone, well
  // above the limit of 2 << 20 = 2,097,152 bytes set in the child.
  const std::string note(2000, 'n');
  for (int i = 0; i < 3000; ++i) {
    json += (i == 0 ? "" : ",") + std::string(R"({"name": "B)") + std::to_string(i) +
            R"(", "model": "HEATER", "params": {"NOTE": ")" + note + R"("}})";
  }
  json += "]}";
  // The import runs in a child process because the file-size limit holds for a whole process, and
  // a lowered hard limit cannot be raised again without privileges; set here, it would affect the
  // tests that follow.
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A file-size limit stands in for a full disk, reached midway.
    signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 2 MiB. With SIGXFSZ ignored, a write beyond the limit returns
    // an error that the importer can handle, where the signal would otherwise end the process.
    const rlimit limit{2 << 20, 2 << 20};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::string error;
    const bool imported = host::ImportCaseText(json, "case.json", &error);
    // The exit status carries the result to the parent: 0 for a failure reported under the file's
    // name, 1 for an import that went through, 2 for any other message. _exit skips the exit
    // handlers and static destructors that the child has inherited from the test program.
    _exit(imported ? 1 : error.rfind("case.json: ", 0) == 0 ? 0 : 2);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  // False when a signal ended the child, in which case there is no exit status to read.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The parent opens the store anew and looks for the old block and for the first and last of the
  // new ones, so neither an early nor a late batch may have been committed.
  EXPECT_TRUE(_tv_ld_27("proc", "KEEP"));
  EXPECT_FALSE(_tv_ld_27("proc", "B0"));
  EXPECT_FALSE(_tv_ld_27("proc", "B2999"));
}

// An import cut short by an exception after some of its batches were
// written to "proc" (out of memory, a throw from a builder) commits
// nothing: every record file is as it was, also when the caller holds the
// files, and the same import then succeeds. A DWSIM flowsheet goes through
// the same writing.
TEST_F(CaseImportTest, AnImportCutShortByAnExceptionLeavesTheFilesAsTheyWere) {
  // The area and the display name give "proj" and "dispmap" records of this case too, so a change
  // to any of the three files would show in the comparison.
  ImportCase(R"({"blocks": [{"name": "KEEP", "model": "HEATER", "flowsheet": "OLD AREA",
                 "display_name": "Kept heater"}]})");
  host::CloseAllRecordFiles();
  // Every file of the scenario, by name, with its records.
  auto files = [&] {
    std::map<std::string, std::string> dumps;
    for (const auto& entry : std::filesystem::directory_iterator(scenario_dir_)) {
      const std::filesystem::path path = entry.path();
      std::string json, error;
      if (path.extension() == ".rmq") {
        EXPECT_TRUE(host::DumpRecordsJson(path.stem().string(), &json, &error)) << error;
      }
      // A file with another extension is entered with an empty text, so only its appearing or
      // vanishing is noticed, not a change of content.
      dumps[path.filename().string()] = json;
    }
    host::CloseAllRecordFiles();
    return dumps;
  };
  const std::map<std::string, std::string> before = files();

  // 2,100 blocks: "proc" is written in batches of 1,000 objects, then the
  // rest, then the empty extension's objects (import-batch:4).
  std::string json = R"({"blocks": [)";
  // The fault point is passed after each batch: first after B0 to B999, then after B1000 to B1999,
  // then after the remaining 100 blocks with the closing objects, and a fourth time for the
  // extension's empty list. The kept objects are written before these and pass no fault point. The
  // numbers in the table below depend on this: with a batch size of 3,000 the point would be
  // passed only twice and "import-batch:4" would never be reached.
  for (int i = 0; i < 2100; ++i) {
    json += (i == 0 ? "" : ",") + std::string(R"({"name": "B)") + std::to_string(i) +
            R"(", "model": "HEATER", "flowsheet": "NEW AREA"})";
  }
  json += "]}";
  std::ifstream sample(std::filesystem::path(BLOCKMAP_DWSIM_SAMPLES_DIR) /
                           "compression_and_expansion.dwxmz",
                       std::ios::binary);
  // The extra parentheses around the first argument keep this from being read as a function
  // declaration. If the sample cannot be opened the text is empty, and the rows that use it are
  // skipped.
  const std::string dwsim((std::istreambuf_iterator<char>(sample)),
                          std::istreambuf_iterator<char>());
  struct Case {
    const char* point;
    bool held;  // the caller holds "proc" around the import
    // A pointer, which avoids copying the long texts and lets the loop recognise the DWSIM row by
    // address.
    const std::string* text;
    const char* name;
  };
  const Case cases[] = {
      {"import-batch:2", false, &json, "case.json"},   // mid-way through the blocks
      {"import-batch:4", false, &json, "case.json"},   // all of "proc" written
      {"import-batch:2", true, &json, "case.json"},    // inside the caller's transaction
      {"import-batch:1", false, &dwsim, "plant.dwxmz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.point) + (c.held ? " held" : "") + " " + c.name);
    if (c.text == &dwsim && dwsim.empty()) continue;  // no DWSIM samples here
    // With the caller holding "proc", the import's own holds are nested inside it and its last
    // release does not end the transaction. The rollback then has to wait for the caller's release
    // below.
    if (c.held) ASSERT_EQ(_tv_ld_32("proc"), 1);
    host::rf::SetFaultPoint(c.point, host::rf::FaultAction::kThrow);
    std::string error;
    EXPECT_FALSE(host::ImportCaseText(*c.text, c.name, &error));
    // Disarmed at once, so that the releases and dumps that follow cannot run into the fault.
    host::rf::SetFaultPoint("");
    // The exception does not reach the caller: it comes back as false with a message that begins
    // with the name given to the import.
    EXPECT_EQ(error, std::string(c.name) +
                         ": fault injected at import-batch; nothing was imported");
    // The caller's last release finds its transaction failed.
    if (c.held) EXPECT_EQ(_tv_ld_34("proc"), 0);
    // A rolled-back import must not leave a store failure on record.
    EXPECT_EQ(host::StoreFailure(), "");
    host::CloseAllRecordFiles();
    const std::map<std::string, std::string> after = files();
    // The loop below visits only the names known before, so a file that the failed import added
    // would show up only in this count.
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [file, dump] : before) {
      // count() comes first because at() throws for a missing name. Comparing inside EXPECT_TRUE
      // keeps a failure message down to the file name instead of two full dumps.
      EXPECT_TRUE(after.count(file) != 0 && after.at(file) == dump) << file << " changed";
    }
  }

  // The JSON case goes last because the checks after the loop look for its blocks; they hold
  // whether or not the DWSIM sample was there to import.
  for (const Case& c : {cases[3], cases[0]}) {
    if (c.text->empty()) continue;
    std::string error;
    EXPECT_TRUE(host::ImportCaseText(*c.text, c.name, &error)) << error;
  }
  EXPECT_FALSE(_tv_ld_27("proc", "KEEP"));
  // The first and last blocks stand for the first and last batches, and the area below shows that
  // "proj" was committed along with "proc".
  EXPECT_TRUE(_tv_ld_27("proc", "B0"));
  EXPECT_TRUE(_tv_ld_27("proc", "B2099"));
  EXPECT_TRUE(_tv_ld_27("proj", "NEW AREA"));
}

TEST_F(CaseImportTest, FromAFile) {
  const std::string path = workspace_ + "/plant.json";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the import reads it.
  std::ofstream(path) << R"({"blocks": [{"name": "P-1", "model": "PUMP"}]})";
  std::string error;
  EXPECT_TRUE(host::ImportCaseFile(path, &error)) << error;
  EXPECT_TRUE(_tv_ld_27("proc", "P-1"));
  EXPECT_FALSE(host::ImportCaseFile(workspace_ + "/missing.json", &error));
  // Searched for anywhere in the message, because the workspace path may come before the file
  // name.
  EXPECT_NE(error.find("missing.json: cannot open"), std::string::npos) << error;
}

// A plain TEST without the fixture, since the point is to have no current scenario; the reset
// clears whatever an earlier test in the same process has set.
TEST(CaseImportWithoutScenario, NeedsACurrentScenario) {
  host::ResetForTests();
  std::string error;
  // The scenario is looked up before the text is parsed, so the content of the case plays no part
  // in this error.
  EXPECT_FALSE(host::ImportCaseText("{}", "case.json", &error));
  EXPECT_NE(error.find("no current project scenario"), std::string::npos) << error;
}

}  // namespace
