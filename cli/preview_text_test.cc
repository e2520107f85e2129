// The preview as a person edits it: rendering, parsing back, and the
// errors a person can make.
#include "cli/preview_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using blockmap_cli::DecodePreviewSlots;
using blockmap_cli::EncodeDisplays;
using blockmap_cli::EncodeModels;
using blockmap_cli::ParsePreview;
using blockmap_cli::PreviewBlock;
using blockmap_cli::RenderPreview;

// Roomy enough for every block of Sample(); the test of an overfull block depends on the models
// cap being exceeded by 200 components.
constexpr std::size_t kModelsCap = 4096, kDisplaysCap = 6144;
// These cases are about the text alone: no catalogue checks its codes.
const blockmap_cli::PreviewRules& kUnchecked = blockmap_cli::UncheckedPreview();

// Builds an entry the way the parser does, with the name starting at index 14. The code must have
// at most 14 characters, since resize would cut a longer one.
std::string Entry(const std::string& code, const std::string& name) {
  std::string field = code;
  field.resize(14, ' ');
  return field + name;
}

// config_model is set before the decoding because it decides whether the first item of `models`
// becomes the configuration. The display name differs from the name so that it appears in the
// rendered heading.
PreviewBlock Block(const std::string& name, const std::string& model, bool config_model,
                   const std::string& models, const std::string& displays) {
  PreviewBlock b;
  b.name = name;
  b.model = model;
  b.display_name = name + " shown";
  b.config_model = config_model;
  DecodePreviewSlots(models, displays, b);
  return b;
}

const std::string kTower = Entry("DTW TRAYED", "T-100-tower");
const std::string kReb = Entry("DRB U TUBE", "T-100-reb");
const std::string kHeater = Entry("DHE TEMA EXCH", "E-100");

// The tests pick blocks by position and edit the first match in the rendered text, so order
// matters: T-100 must precede the other TOWER-REB text, and K-1 must be the first block marked "do
// not map". The set covers an empty configuration with a component, a block with nothing, both
// forms of the marker, and names that need escaping.
std::vector<PreviewBlock> Sample() {
  return {
      Block("T-100", "STAGECOL", true, "TOWER-REB\n" + kTower + "\n" + kReb,
            "Deethanizer-tower\nDeethanizer-reb"),
      Block("E-100", "HEATX", false, kHeater, "Feed Heater"),
      Block("T-200", "STAGECOL", true, "\n" + kTower, ""),
      Block("V-1", "VALVE", false, "", ""),
      Block("K-1", "COMPR", false, "_DO_NOT_MAP", ""),
      Block("T-300", "STAGECOL", true, "TOWER-REB\n_DO_NOT_MAP", ""),
      Block("odd|name]\\x", "HEATX", false, Entry("DHE|PIPE", "odd|name]\\x"), "a | b"),
  };
}

// Every preview the module writes comes back slot for slot as it went out.
TEST(PreviewText, UneditedTextParsesBackToTheSameSlots) {
  const std::vector<PreviewBlock> blocks = Sample();
  const auto parse = ParsePreview(RenderPreview(blocks), blocks, kModelsCap, kDisplaysCap, kUnchecked);
  // Stops the test on a fault, because `parse.blocks` is then empty and the indexing below would
  // run past its end.
  ASSERT_EQ("", parse.error);
  ASSERT_EQ(blocks.size(), parse.blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(blocks[i].name);
    // Slot texts are compared rather than fields, since T-300 loses its configuration on the way
    // while both sides still encode to the bare marker.
    EXPECT_EQ(EncodeModels(blocks[i]), EncodeModels(parse.blocks[i]));
    EXPECT_EQ(EncodeDisplays(blocks[i]), EncodeDisplays(parse.blocks[i]));
  }
  EXPECT_EQ("\n" + kTower, EncodeModels(parse.blocks[2]));  // empty configuration kept first
  EXPECT_EQ("_DO_NOT_MAP", EncodeModels(parse.blocks[4]));
}

// Changes the first occurrence only. A missing `from` is a test failure, so a change in the
// rendering shows up here and not as a parse of unedited text.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  const std::size_t at = text.find(from);
  EXPECT_NE(std::string::npos, at) << from;
  // EXPECT_NE lets the function go on, and replace at npos would throw.
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

struct Edit {
  const char* label;
  std::string from, to;  // one replacement in the rendered text
  std::size_t block;     // the block whose slots are checked
  std::string models, displays;
};

TEST(PreviewText, EditsBecomeTheBlocksSlots) {
  const std::vector<PreviewBlock> blocks = Sample();
  const std::string text = RenderPreview(blocks);
  // The `from` strings contain the rendered padding: "DTW TRAYED" has 10 characters, so four
  // padding blanks and one more stand before the '|'. In the first case the new component has no
  // display name, which leaves an empty last item in `displays`. The changed configuration keeps
  // its components because unchecked rules propose none.
  const std::vector<Edit> edits = {
      {"another model and a second component", "DHE TEMA EXCH  | E-100 | Feed Heater",
       "DHE FIXED T S | E-100 | Feed Heater\n  DVT CYLINDER | E-100-2", 1,
       Entry("DHE FIXED T S", "E-100") + "\n" + Entry("DVT CYLINDER", "E-100-2"), "Feed Heater\n"},
      {"do not map, in capitals, for a configuration model",
       "  configuration: TOWER-REB\n  DTW TRAYED     | T-100-tower | Deethanizer-tower\n"
       "  DRB U TUBE     | T-100-reb | Deethanizer-reb\n",
       "  DO NOT MAP\n", 0, "_DO_NOT_MAP", ""},
      {"a cleared block maps nothing", "  DHE TEMA EXCH  | E-100 | Feed Heater\n", "", 1, "", ""},
      {"a do-not-map block mapped again", "  do not map\n", "  DGC CENTRIF | K-1\n", 4,
       Entry("DGC CENTRIF", "K-1"), ""},
      {"another configuration", "configuration: TOWER-REB", "configuration: TOWER-REB-COND", 0,
       "TOWER-REB-COND\n" + kTower + "\n" + kReb, "Deethanizer-tower\nDeethanizer-reb"},
      {"heading in other letter case, display removed",
       "[E-100]  E-100 shown  (HEATX)\n"
       "  DHE TEMA EXCH  | E-100 | Feed Heater",
       "[e-100]\n  DHE TEMA EXCH | E-100", 1, kHeater, ""},
  };
  for (const Edit& e : edits) {
    SCOPED_TRACE(e.label);
    // Each edit starts again from the unedited text, so the cases do not build on one another.
    const auto parse = ParsePreview(Replace(text, e.from, e.to), blocks, kModelsCap, kDisplaysCap, kUnchecked);
    ASSERT_EQ("", parse.error);
    EXPECT_EQ(e.models, EncodeModels(parse.blocks[e.block]));
    EXPECT_EQ(e.displays, EncodeDisplays(parse.blocks[e.block]));
    for (std::size_t i = 0; i < blocks.size(); ++i) {
      if (i != e.block) {
        // An edit in one section must not leak into its neighbours.
        EXPECT_EQ(EncodeModels(blocks[i]), EncodeModels(parse.blocks[i]));
      }
    }
  }
}

struct Mistake {
  const char* label;
  std::string from, to;
  std::string error;  // the message, from its start
};

TEST(PreviewText, MistakesNameTheLineAndWhatIsWrong) {
  const std::vector<PreviewBlock> blocks = Sample();
  const std::string text = RenderPreview(blocks);
  // The E-100 heading's line in the rendered text.
  std::size_t heading = 1;
  // Counts the newlines ahead of the heading, so the expected line numbers follow the length of
  // the header text by themselves.
  for (std::size_t i = 0; i < text.find("[E-100]"); ++i) heading += text[i] == '\n';
  const std::string at = "line " + std::to_string(heading) + ": ";
  // The component comes directly after the heading because these blocks have no notes, which would
  // be rendered in between.
  const std::string next = "line " + std::to_string(heading + 1) + ": ";
  // Replacing the E-100 heading also makes that block missing, a second fault. It has no line and
  // sorts last, so the error compared is still the one at the heading. In the last case the
  // component goes with its heading, as it would otherwise be read as part of T-100.
  const std::vector<Mistake> mistakes = {
      {"no separator", "DHE TEMA EXCH  | E-100 | Feed Heater", "DHE TEMA EXCH E-100",
       next + "expected \"MODEL | NAME | DISPLAY NAME\""},
      {"too many fields", "| Feed Heater", "| Feed | Heater",
       next + "expected \"MODEL | NAME | DISPLAY NAME\""},
      {"model code too long", "DHE TEMA EXCH  |", "DHE TEMA EXCHANGER |",
       next + "the equipment-model code 'DHE TEMA EXCHANGER' is longer than 14 characters"},
      {"model code missing", "DHE TEMA EXCH  |", " |",
       next + "the equipment-model code is missing"},
      {"unknown block", "[E-100]", "[E-999]", at + "no block 'E-999' in this preview"},
      {"unclosed heading", "[E-100]", "[E-100", at + "the heading has no closing ']'"},
      {"block twice", "[E-100]", "[T-100]", at + "block 'T-100' appears twice"},
      {"configuration for a plain model", "DHE TEMA EXCH  | E-100 | Feed Heater",
       "configuration: X", next + "block 'E-100' (HEATX) takes no configuration"},
      {"do not map with components", "DHE TEMA EXCH  | E-100 | Feed Heater",
       "DHE TEMA EXCH | E-100\n  do not map",
       "line " + std::to_string(heading + 2) +
           ": \"do not map\" must be the only line of block 'E-100'"},
      {"components after do not map", "  DHE TEMA EXCH  | E-100 | Feed Heater",
       "  do not map\n  DHE TEMA EXCH | E-100",
       "line " + std::to_string(heading + 2) + ": block 'E-100' is marked \"do not map\""},
      {"a heading removed",
       "[E-100]  E-100 shown  (HEATX)\n  DHE TEMA EXCH  | E-100 | Feed Heater\n", "",
       "the heading of block 'E-100' is missing"},
  };
  for (const Mistake& m : mistakes) {
    SCOPED_TRACE(m.label);
    const auto parse = ParsePreview(Replace(text, m.from, m.to), blocks, kModelsCap, kDisplaysCap, kUnchecked);
    // rfind with position 0 can match only at the start, which makes this a prefix test; the rest
    // of the message is free to vary.
    EXPECT_EQ(0u, parse.error.rfind(m.error, 0)) << parse.error;
    EXPECT_FALSE(parse.empty);
  }
}

TEST(PreviewText, TextBeforeTheFirstHeadingIsAnError) {
  const std::vector<PreviewBlock> blocks = Sample();
  // The sections after the stray line are good, so its fault is the only one and comes first.
  const auto parse =
      ParsePreview("DHE | E-100\n" + RenderPreview(blocks), blocks, kModelsCap, kDisplaysCap, kUnchecked);
  EXPECT_EQ(0u, parse.error.rfind("line 1: 'DHE | E-100' comes before the first block heading", 0))
      << parse.error;
}

TEST(PreviewText, OnlyCommentsAndBlanksMeanCancel) {
  const std::vector<PreviewBlock> blocks = Sample();
  for (const std::string text : {"", "\n\n", "# nothing\n   \n# more\n"}) {
    const auto parse = ParsePreview(text, blocks, kModelsCap, kDisplaysCap, kUnchecked);
    // None of the expected headings is present, yet no fault is raised: cancelling is decided
    // before headings are looked for.
    EXPECT_TRUE(parse.empty);
    EXPECT_EQ("", parse.error);
  }
}

TEST(PreviewText, ABlockThatWouldNotFitThePreviewIsRefused) {
  const std::vector<PreviewBlock> blocks = Sample();
  std::string many;
  // Each entry takes 14 characters for the code, six for "E-100-" and one to three digits. That
  // makes 4490 characters for 200 entries before any separators, above the cap of 4096. The
  // display slot stays empty, so it is the models text that is refused.
  for (int i = 0; i < 200; ++i) many += "  DHE TEMA EXCH | E-100-" + std::to_string(i) + "\n";
  const std::string text =
      Replace(RenderPreview(blocks), "  DHE TEMA EXCH  | E-100 | Feed Heater\n", many);
  const auto parse = ParsePreview(text, blocks, kModelsCap, kDisplaysCap, kUnchecked);
  // Searches anywhere in the message, since it begins with the line number of the heading.
  EXPECT_NE(std::string::npos, parse.error.find("lists more components than a preview can hold"))
      << parse.error;
}

}  // namespace
