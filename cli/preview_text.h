// The mapping preview as a text a person edits: one section per block
// under a "[BLOCK]" heading, one line per component ("MODEL | NAME |
// DISPLAY NAME"), a "configuration:" line for configuration models and
// "do not map" for a block not to be mapped. Rendering and parsing are
// exact inverses for every preview the module writes.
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

struct PreviewBlock {
  std::string name;
  std::string display_name;  // shown in the heading only
  std::string model;         // simulator model, shown in the heading only
  bool config_model = false;  // the first item of its models text is the configuration
  std::string configuration;
  bool do_not_map = false;
  std::vector<PreviewEntry> entries;
};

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

// The whole preview text, with the explaining comment block first.
std::string RenderPreview(const std::vector<PreviewBlock>& blocks);

struct PreviewParse {
  bool empty = false;  // nothing but comments and blank lines: the user cancelled
  std::string error;   // "line N: what is wrong", empty when the text is good
  std::vector<PreviewBlock> blocks;  // in the order of `expected`, edited
};

// Parses an edited text back. `expected` are the blocks as rendered: every
// one must keep its heading (in any order), no other may appear; headings
// match block names without regard to letter case. The slot texts of each
// block must fit `models_cap` and `displays_cap` (terminator included).
PreviewParse ParsePreview(const std::string& text, const std::vector<PreviewBlock>& expected,
                          std::size_t models_cap, std::size_t displays_cap);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_PREVIEW_TEXT_H_
