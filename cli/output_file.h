// Where a command's output goes: standard output, or a file named by -o.
#ifndef BLOCKMAP_CLI_OUTPUT_FILE_H_
#define BLOCKMAP_CLI_OUTPUT_FILE_H_

#include <string>
#include <string_view>

namespace blockmap_cli {

// Writes `text` to standard output when `path` is empty or "-", else to the
// file `path`: written beside it under a temporary name and renamed into
// place, so the file is either the old one or the whole new text. Throws
// CommandError naming the file when the text cannot be written whole.
void WriteOutput(const std::string& path, const std::string& text);

// `text` with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD (names from a case may hold any bytes).
std::string ValidUtf8(std::string_view text);

// `path`'s extension in lower case, without the dot ("" when it has none).
std::string LowerExtension(const std::string& path);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_OUTPUT_FILE_H_
