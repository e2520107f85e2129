// The preview's round trip against the workspace's catalogues: comments
// ignored, every code checked (the catalogue's spelling taken, the nearest
// codes offered, a project's own codes accepted), every fault of a text
// listed, a configuration changed alone re-proposed with its equipment and
// an unknown one refused with those offered.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/preview_text.h"
#include "records/vocabulary.h"
#include "testing/fixtures.h"

namespace {

using blockmap_cli::ParsePreview;
using blockmap_cli::PreviewBlock;
using blockmap_cli::PreviewEntry;
using blockmap_cli::RenderPreview;

// The limits handed to every ParsePreview call here; no case below expects a fault about length.
constexpr std::size_t kModelsCap = 4096, kDisplaysCap = 6144;

// Builds an entry as the blocks store it: the code padded to 14 columns, then the name. "DCP
// CENTRIF" has 11 characters, so three spaces come before "P-1". A code longer than 14 characters
// would be cut.
std::string Entry(const std::string& code, const std::string& name) {
  std::string field = code;
  field.resize(14, ' ');
  return field + name;
}

// Each test starts from the same two blocks and the text rendered from them, edits that text and
// parses it against the unedited blocks.
class PreviewChecksTest : public blockmap_testing::ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    // The workspace needs the same block names as the blocks built below, because a re-proposal
    // takes the display names from the imported case.
    ImportCase(R"({"blocks": [
      {"name": "T-200", "model": "COLUMN UNITS", "display_name": "Deethanizer"},
      {"name": "P-1", "model": "PUMP"}]})");
    // A project's own code takes two records: its name as a slot of "Equipment Codes", and an
    // object of that name with the description.
    LoadRecords(blockmap::kEquipmentCatalogueName, R"j({"objects": [
      {"name": "Equipment Codes", "slots": {"XCP GEAR": ""}},
      {"name": "XCP GEAR", "slots": {"Description": "gear pump", "Category": "rotating"}}]})j");
    PreviewBlock column;
    column.name = "T-200";
    column.model = "COLUMN UNITS";
    column.config_model = true;
    column.configuration = "COLUMN UNITS STANDARD";
    // Five entries, of which only the tower has a code of its own. The stripper configuration
    // proposes two, so a test can tell kept lines from re-proposed ones by their number and codes.
    for (const char* role : {"tower", "cond", "drum", "pump", "reb"}) {
      column.entries.push_back({Entry(std::string(role) == "tower" ? "DDDTTRAYED" : "DHE TEMA EXCH",
                                      "T-200-" + std::string(role)),
                                "Deethanizer-" + std::string(role)});
    }
    // Only a pointer is stored, and copies of the block share it; notes_ is a member of the
    // fixture and so lasts as long as blocks_.
    column.notes = &notes_;
    PreviewBlock pump;
    pump.name = "P-1";
    pump.model = "PUMP";
    // The "#" in the display name is deliberate: it also starts a comment in the preview, so
    // rendering has to escape it and parsing has to restore it.
    pump.entries.push_back({Entry("DCP CENTRIF", "P-1"), "Pump #1"});
    blocks_ = {column, pump};
    text_ = RenderPreview(blocks_, {&blockmap_cli::ModulePreviewRules(), false});
  }

  // The rendered text with one replacement.
  std::string With(const std::string& from, const std::string& to) const {
    // Replaces the first occurrence only, so `from` must be long enough to pick out the right
    // line. When it is not found the test fails, and the text comes back unchanged because replace
    // would throw on npos.
    std::string text = text_;
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from << "\n" << text;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
  }

  // Must be declared before notes_, which takes the addresses of these two elements when it is
  // initialised, and must not be resized afterwards. The second line holds "|", "]" and "#" to
  // show that the preview's own marks do no harm inside a comment.
  std::vector<std::string> lines_ = {"data: DESIGN DIAMETER = 5.5 FT", "why: a | b ] # c"};
  blockmap_cli::PreviewNotes notes_ = {&lines_[0], &lines_[1]};
  std::vector<PreviewBlock> blocks_;
  std::string text_;
};

// Gives each entry whole, the padded code together with the name, in the block's order.
std::vector<std::string> Codes(const PreviewBlock& b) {
  std::vector<std::string> codes;
  for (const PreviewEntry& e : b.entries) codes.push_back(e.entry);
  return codes;
}

TEST_F(PreviewChecksTest, RoundTrip) {
  // The same character is treated in two ways: a note keeps its "#" as it is, while the display
  // name's "#" gets a backslash because a real comment follows it on that line.
  ASSERT_NE(text_.find("  # why: a | b ] # c\n"), std::string::npos) << text_;
  ASSERT_NE(text_.find("| P-1 | Pump \\#1   # centrifugal pump"), std::string::npos) << text_;
  struct Case {
    const char* label;
    std::string from, to;
    std::vector<std::string> errors;  // each fault's text, from its start; none: it parses
    std::size_t block;                // the block checked when it parses
    std::vector<std::string> entries;
    std::string configuration;  // of T-200
    bool reproposed;
  };
  // What the catalogue proposes for the stripper configuration of T-200: two entries in place of
  // the column's five.
  const std::string stripper_tower = Entry("DTW TRAYED", "T-200-tower");
  const std::string stripper_reb = Entry("DRB KETTLE", "T-200-reb");
  const std::string pump = Entry("DCP CENTRIF", "P-1");
  // P-1 has no notes, so its equipment line comes straight after the heading. T-200 has two note
  // lines first, which puts its configuration line three below the heading and its first equipment
  // line four below.
  const std::size_t pump_line = blockmap_cli::HeadingLine(text_, "P-1") + 1;
  const std::size_t config_line = blockmap_cli::HeadingLine(text_, "T-200") + 3;
  const std::string at_pump = "line " + std::to_string(pump_line) + ": ";
  const std::string at_config = "line " + std::to_string(config_line) + ": ";
  // clang-format off
  const std::vector<Case> cases = {
      {"as rendered, comments and all", "", "", {}, 1, {pump}, "COLUMN UNITS STANDARD", false},
      {"comments a person adds", "(PUMP)\n", "(PUMP)  # mine\n# mine\n  # indented too\n",
       {}, 1, {pump}, "COLUMN UNITS STANDARD", false},
      {"an unknown code, with the nearest ones", "DCP CENTRIF    |", "DCP CENTRIFX |",
       {at_pump + "unknown equipment code 'DCP CENTRIFX'; did you mean 'DCP CENTRIF'"}, 0, {}, "",
       false},
      {"an unknown code near nothing", "DCP CENTRIF    |", "WHATEVER |",
       {at_pump + "unknown equipment code 'WHATEVER'; `blockmap codes` lists"}, 0, {}, "", false},
      {"lower case: the catalogue's spelling", "DCP CENTRIF    |", "dcp centrif |",
       {}, 1, {pump}, "COLUMN UNITS STANDARD", false},
      {"a project's own code", "DCP CENTRIF    |", "xcp gear |",
       {}, 1, {Entry("XCP GEAR", "P-1")}, "COLUMN UNITS STANDARD", false},
      {"every fault of the text at once",
       "configuration: COLUMN UNITS STANDARD\n  DDDTTRAYED    ",
       "configuration: NO SUCH COLUMN\n  NOT A CODE    ",
       {at_config + "block 'T-200' (COLUMN UNITS) offers no configuration 'NO SUCH COLUMN'; it "
                    "offers 'COLUMN UNITS STANDARD' and 'COLUMN UNITS STRIPPER'",
        "line " + std::to_string(config_line + 1) + ": unknown equipment code 'NOT A CODE'"},
       0, {}, "", false},
      {"a configuration changed alone is re-proposed", "configuration: COLUMN UNITS STANDARD",
       "configuration: column units stripper   # my choice", {}, 0,
       {stripper_tower, stripper_reb}, "COLUMN UNITS STRIPPER", true},
      {"a configuration changed with its lines keeps them",
       "configuration: COLUMN UNITS STANDARD\n  DDDTTRAYED     | T-200-tower | Deethanizer-tower",
       "configuration: COLUMN UNITS STRIPPER\n  DTW TOWER | T-200-tower", {}, 0,
       {Entry("DTW TOWER", "T-200-tower"), Entry("DHE TEMA EXCH", "T-200-cond"),
        Entry("DHE TEMA EXCH", "T-200-drum"), Entry("DHE TEMA EXCH", "T-200-pump"),
        Entry("DHE TEMA EXCH", "T-200-reb")},
       "COLUMN UNITS STRIPPER", false},
      {"the same configuration in other letters is not a change",
       "configuration: COLUMN UNITS STANDARD", "configuration: Column Units Standard", {}, 0,
       {Entry("DDDTTRAYED", "T-200-tower"), Entry("DHE TEMA EXCH", "T-200-cond"),
        Entry("DHE TEMA EXCH", "T-200-drum"), Entry("DHE TEMA EXCH", "T-200-pump"),
        Entry("DHE TEMA EXCH", "T-200-reb")},
       "COLUMN UNITS STANDARD", false},
  };
  // clang-format on
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    // An empty `from` stands for the text as rendered; With would find it at position 0 and insert
    // there.
    const std::string text = c.from.empty() ? text_ : With(c.from, c.to);
    const auto parse = ParsePreview(text, blocks_, kModelsCap, kDisplaysCap);
    // Stops the test on a wrong count, since the loop below indexes both lists by the same number.
    ASSERT_EQ(parse.errors.size(), c.errors.size()) << parse.error;
    for (std::size_t i = 0; i < c.errors.size(); ++i) {
      // A prefix check: rfind from position 0 matches only at the start, so a message may go on
      // after the expected part, for instance with further nearest codes.
      EXPECT_EQ(parse.errors[i].Text().rfind(c.errors[i], 0), 0u) << parse.errors[i].Text();
    }
    if (!c.errors.empty()) {
      // One fault is enough to withhold all blocks, and `error` repeats the first of the list. The
      // checks below need parsed blocks, so a faulty case ends here.
      EXPECT_EQ(parse.error, parse.errors.front().Text());
      EXPECT_TRUE(parse.blocks.empty());
      continue;
    }
    ASSERT_EQ(parse.blocks.size(), 2u);
    EXPECT_EQ(Codes(parse.blocks[c.block]), c.entries);
    EXPECT_EQ(parse.blocks[0].configuration, c.configuration);
    // The list holds positions in the block vector, so {0} means that T-200 alone was re-proposed.
    EXPECT_EQ(parse.reproposed,
              c.reproposed ? std::vector<std::size_t>{0} : std::vector<std::size_t>{});
    // Holds for each case that parses: the escaped "\#" is read back as a plain "#", whatever was
    // edited elsewhere.
    EXPECT_EQ(parse.blocks[1].entries[0].display, "Pump #1");
  }
}

// The re-proposed equipment carries the display names the run gives, and a
// second read of the re-rendered text takes it as it stands.
TEST_F(PreviewChecksTest, AReproposedConfigurationReadsBackAsShown) {
  // Only the configuration's name is edited and the five equipment lines stay as rendered, which
  // is what makes the parser propose the equipment anew.
  const auto first = ParsePreview(
      With("configuration: COLUMN UNITS STANDARD", "configuration: COLUMN UNITS STRIPPER"), blocks_,
      kModelsCap, kDisplaysCap);
  ASSERT_EQ(first.error, "");
  ASSERT_EQ(first.reproposed.size(), 1u);
  const PreviewBlock& column = first.blocks[0];
  ASSERT_EQ(column.entries.size(), 2u);
  // The name is built from the imported display name "Deethanizer" and the role; entry 0 is the
  // tower and entry 1 the reboiler line "T-200-reb".
  EXPECT_EQ(column.entries[1].display, "Deethanizer-reb");
  const std::string again =
      RenderPreview(first.blocks, {&blockmap_cli::ModulePreviewRules(), false});
  // The blocks of the first read are now the ones compared with, so the stripper configuration
  // counts as unchanged and its two entries are read as they stand.
  const auto second = ParsePreview(again, first.blocks, kModelsCap, kDisplaysCap);
  ASSERT_EQ(second.error, "");
  EXPECT_TRUE(second.reproposed.empty());
  EXPECT_EQ(Codes(second.blocks[0]), Codes(column));
}

}  // namespace
