// The terminal forms of the host's two mapping dialogs, installed by
// `blockmap map` when it runs on a terminal: the options dialog as a short
// prompt, the preview editor as a text file opened in the user's editor.
#ifndef BLOCKMAP_CLI_DIALOGS_H_
#define BLOCKMAP_CLI_DIALOGS_H_

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "cli/preview_text.h"

namespace blockmap_cli {

// The blocks of the preview record file `type`, in its block order, with
// their headings' display names and models.
std::vector<PreviewBlock> ReadPreviewBlocks(const char* type);
// Writes the edited blocks' slots back into the preview record file.
void WritePreviewBlocks(const char* type, const std::vector<PreviewBlock>& blocks);

// The editor command: $VISUAL, else $EDITOR, else vi.
std::string EditorCommand();

// Shows the preview in the editor until the text parses or the user gives
// up: 1 with the edits written back, 0 when cancelled (an empty file, the
// editor failing, or "no" to editing again). Questions are read from `in`,
// messages go to `out`.
int EditPreview(const char* type, std::istream& in, std::ostream& out);

// The options prompt on the 40-byte options record: Enter accepts (1), a
// letter changes a field, q or the end of input cancels (0).
int PromptMapOptions(const char* title, void* options, std::istream& in, std::ostream& out);

// Installs both as the host's dialog handlers, on std::cin and std::cerr.
void InstallTerminalDialogs();

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_DIALOGS_H_
