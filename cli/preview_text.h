// The mapping preview as a text a person edits: one section per block
// under a "[BLOCK]" heading, one line per component ("MODEL | NAME |
// DISPLAY NAME"), a "configuration:" line for configuration models and
// "do not map" for a block not to be mapped. Comment lines under a heading
// show the block's proposal (the values the rules read, why, the
// alternatives) and a comment after each code says what it is; comments
// ("#" at a line's start, or " # " after its text) are ignored when read
// back. Rendering and parsing are exact inverses for every preview the
// module writes.
//
// ParsePreview is the one reader of a preview text, whatever brings it
// (the editor, a file, another front end): it checks every code against
// the equipment catalogue and every configuration against those the
// block's model offers (PreviewRules), and re-proposes the equipment of a
// configuration changed with its lines left as proposed.
#ifndef BLOCKMAP_CLI_PREVIEW_TEXT_H_
#define BLOCKMAP_CLI_PREVIEW_TEXT_H_

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace blockmap_cli {

struct PreviewEntry {
  std::string entry;    // the target entry: 14-character model field, then the name
  std::string display;  // its display name (may be empty)
};

// Comment lines a view shows under a block's heading (without the "# ").
// Owned by whoever made them (PreviewNotebook), which outlives the blocks.
using PreviewNotes = std::vector<const std::string*>;

struct PreviewBlock {
  std::string name;
  std::string display_name;   // shown in the heading only
  std::string model;          // simulator model, shown in the heading only
  bool config_model = false;  // the first item of its models text is the configuration
  std::string configuration;
  bool do_not_map = false;
  std::vector<PreviewEntry> entries;
  const PreviewNotes* notes = nullptr;  // shown only; none when null
};

// What the parser checks a preview against, and what it re-proposes.
class PreviewRules {
 public:
  virtual ~PreviewRules() = default;
  // The code as the equipment catalogue spells it (letter case aside);
  // nullopt when the catalogue does not know it.
  virtual std::optional<std::string> KnownCode(const std::string& code) const = 0;
  // The known codes nearest to an unknown one, best first.
  virtual std::vector<std::string> NearestCodes(const std::string& code) const = 0;
  // What the code is, in one line ("" when unknown).
  virtual std::string Description(const std::string& code) const = 0;
  // The configurations the block's model offers, as the catalogue spells them.
  virtual std::vector<std::string> Configurations(const PreviewBlock& block) const = 0;
  // The block's entries for one of those configurations: its equipment as
  // the premap makes it, with display names.
  virtual std::vector<PreviewEntry> ConfigurationEntries(
      const PreviewBlock& block, const std::string& configuration) const = 0;
};

// The module's: the equipment catalogue of the current workspace (with its
// project's codes) and the configuration catalogue.
const PreviewRules& ModulePreviewRules();
// Checks nothing: every code and configuration is taken as written.
const PreviewRules& UncheckedPreview();

// `s` without its leading and trailing blanks (spaces, tabs, carriage returns).
std::string TrimBlanks(const std::string& s);

// The block from its preview slots ("Mapped Models (Source-TALVEK)" and
// "Mapped Display Names"); `name`, `display_name`, `model` and
// `config_model` must be set.
void DecodePreviewSlots(const std::string& models, const std::string& displays,
                        PreviewBlock& block);
// The block's two slot texts, inverse of DecodePreviewSlots.
std::string EncodeModels(const PreviewBlock& block);
std::string EncodeDisplays(const PreviewBlock& block);

struct RenderOptions {
  // Gives each code's description, after its line; none when null.
  const PreviewRules* rules = nullptr;
  bool brief = false;  // no comments under the headings, no descriptions
};

// The whole preview text, with the explaining comment block first.
std::string RenderPreview(const std::vector<PreviewBlock>& blocks,
                          const RenderOptions& options = {});

// The line (from 1) of the block's heading in a rendered text; 0 when absent.
std::size_t HeadingLine(const std::string& text, const std::string& block);

struct PreviewError {
  std::size_t line = 0;  // 0 when the fault has no line (a heading missing)
  std::string what;
  std::string Text() const;  // "line N: what", or "what"
};

struct PreviewParse {
  bool empty = false;                // nothing but comments and blank lines: the user cancelled
  std::vector<PreviewError> errors;  // every fault of the text, in line order
  std::string error;                 // the first fault's Text(), empty when the text is good
  std::vector<PreviewBlock> blocks;  // in the order of `expected`, edited
  // Blocks (indices into `blocks`) whose configuration was changed while
  // their lines stayed as proposed: their entries are now the new
  // configuration's, for the person to see before they are mapped.
  std::vector<std::size_t> reproposed;
};

// Parses an edited text back. `expected` are the blocks as rendered: every
// one must keep its heading (in any order), no other may appear; headings
// match block names without regard to letter case. The slot texts of each
// block must fit `models_cap` and `displays_cap` (terminator included).
// Codes are taken in the spelling `rules` give; an unknown code or an
// offered configuration is a fault naming the line, with the nearest codes
// or the offered configurations. All faults are listed.
PreviewParse ParsePreview(const std::string& text, const std::vector<PreviewBlock>& expected,
                          std::size_t models_cap, std::size_t displays_cap,
                          const PreviewRules& rules = ModulePreviewRules());

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_PREVIEW_TEXT_H_
