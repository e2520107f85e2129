// The terminal forms of the host's two mapping dialogs, installed by
// `blockmap map` when it runs on a terminal: the options dialog as a short
// prompt, the preview editor as a text file opened in the user's editor.
#ifndef BLOCKMAP_CLI_DIALOGS_H_
#define BLOCKMAP_CLI_DIALOGS_H_

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/preview_text.h"

namespace blockmap_cli {

// The blocks of the preview record file `type`, in its block order, with
// their headings' display names and models.
std::vector<PreviewBlock> ReadPreviewBlocks(const char* type);
// Writes the edited blocks' slots back into the preview record file.
void WritePreviewBlocks(const char* type, const std::vector<PreviewBlock>& blocks);

// Comment lines put at the very top of the preview text, made from the
// blocks as proposed (none when empty or unset).
using PreviewPreface = std::function<std::string(const std::vector<PreviewBlock>&)>;

class PreviewNotebook;

// What the preview text shows besides the blocks: the preface at the top,
// each block's proposal notes from the run (none without a notebook) and
// the descriptions of the codes (none when brief).
struct PreviewView {
  PreviewView() = default;
  PreviewView(PreviewPreface p) : preface(std::move(p)) {}  // NOLINT: a preface alone
  PreviewPreface preface;
  const PreviewNotebook* notes = nullptr;
  bool brief = false;
};

// The preview text of `blocks` (notes attached) as the view shows it.
std::string PreviewText(const std::vector<PreviewBlock>& blocks, const PreviewView& view);

// The editor command: $VISUAL, else $EDITOR, else vi.
std::string EditorCommand();
// The shell command that opens `path_argument` in the editor, at `line`
// (from 1) when the editor takes "+LINE" (vi and its kin, nano, emacs) and
// `line` is not 0.
std::string EditorCommandAt(const std::string& path_argument, std::size_t line);

// Shows the preview in the editor until the text parses or the user gives
// up: 1 with the edits written back, 0 when cancelled (an empty file, the
// editor failing, or "no" to editing again). Every fault of a round is
// listed, and the editor opens again at the first faulty line. A block
// whose configuration alone was changed gets that configuration's
// equipment, and the editor opens again to show it. Questions are read
// from `in`, messages go to `out`. The text is kept in `folder` (made
// private to the user when missing), or in $TMPDIR when it is empty.
int EditPreview(const char* type, std::istream& in, std::ostream& out,
                const PreviewView& view = {}, const std::string& folder = "");

// The preview texts a run left in `folder` (its editor killed, or the
// person's text kept after an error), oldest first.
std::vector<std::string> KeptPreviewTexts(const std::string& folder);

// Takes the preview from the text in `path` (a kept preview, edited or
// not) through the same parser and checks as the editor's text: 1 with
// the edits written back, 0 with what is wrong said on `out`.
int PreviewFromFile(const char* type, const std::string& path, std::ostream& out);

// Options the command line sets in the options record; unset ones leave
// the record's values.
struct OptionFlags {
  std::optional<int> basis;  // option value 0 to 4
  std::optional<bool> size, evaluate, review;
};
void ApplyOptionFlags(const OptionFlags& flags, void* options);
// The options record as the prompt shows it: one line per field.
std::string DescribeOptions(const char* title, const void* options);

// The options prompt on the 40-byte options record: Enter accepts (1), a
// letter changes a field, q or the end of input cancels (0).
int PromptMapOptions(const char* title, void* options, std::istream& in, std::ostream& out);

// One component of the sizing review: its name and its size as sizing
// would find it.
struct ReviewItem {
  std::string component;
  std::string size;
};
// The sizing review as a short list prompt: every component numbered with
// its size; numbers or ranges ("2 5-7") leave components out of sizing or
// take them back, "a" keeps all, "n" leaves all out, Enter (or the end of
// input) sizes the components as marked. `left_out` holds one mark per item.
void PromptSizingReview(const std::vector<ReviewItem>& items, std::vector<bool>* left_out,
                        std::istream& in, std::ostream& out);
// What the sizing review shows: every component of the current project, in
// its order, with its size as sizing would find it. The terminal prompt and
// the workbench both list these.
std::vector<ReviewItem> SizingReviewItems();

// The dialogs of a run on a terminal: the prompt (with `preset` applied
// first), the preview in the editor and the sizing review over the
// project's components, on std::cin and std::cerr.
void InstallTerminalDialogs(OptionFlags preset, PreviewView view = {},
                            std::string preview_folder = "");
// The dialogs of a run whose preview comes from the text in `path`:
// `flags` answer the options, the text stands for the editor's.
void InstallPreviewFileDialogs(OptionFlags flags, std::string path);
// The dialogs of a run without questions: `flags` answer the options and
// the preview is taken as proposed.
void InstallAnsweredDialogs(OptionFlags flags);
// The dialogs of a dry run: the options (with `flags`) and the preview text
// are printed on `out`; the preview is then cancelled, so nothing is
// committed.
void InstallDryRunDialogs(OptionFlags flags, std::ostream& out, PreviewView view = {});

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_DIALOGS_H_
