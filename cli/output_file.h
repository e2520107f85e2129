// Where a command's output goes: standard output, or a file named by -o.
#ifndef BLOCKMAP_CLI_OUTPUT_FILE_H_
#define BLOCKMAP_CLI_OUTPUT_FILE_H_

#include <filesystem>
#include <ostream>
#include <sstream>
#include <string>
#include <string_view>

namespace blockmap_cli {

// A file a command writes whole, named by the user (-o FILE).
//
// A regular file, or a name not yet taken, is written under a temporary
// name beside it (random, created exclusively, never through a link) and
// renamed into place by Commit, so the file is either the old one or the
// whole new text; the rename goes only onto a regular file or a free name.
// A link is followed to the file it names, which is then replaced that way
// and the link kept. Anything else that exists (a terminal, /dev/null, a
// FIFO, the command's own standard output or error) is written straight
// into and never replaced. A directory, a link to nothing, a block device
// or a socket is refused.
class OutputFile {
 public:
  // Opens `path` for writing. Throws CommandError naming it.
  explicit OutputFile(const std::string& path);
  // Removes the temporary when Commit did not run (or failed).
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The descriptor to write into (a child process may write into it too).
  int fd() const { return fd_; }
  // Writes all of `text`. Throws CommandError naming the file.
  void Write(std::string_view text);
  // Puts what was written in place: flushed to disk and renamed onto the
  // target, or the target closed. Throws CommandError naming the file.
  void Commit();

 private:
  [[noreturn]] void Fail(int error) const;

  std::string shown_;                // the name the user gave, for messages
  std::filesystem::path target_;     // the file renamed onto (a link's target)
  std::filesystem::path temporary_;  // empty when written straight into
  int fd_ = -1;
  bool owns_fd_ = true;  // false for the command's standard output or error
};

// Holds back what is written to `stream` while it lives, and then writes it
// on as blockmap::ShownText shows it, line breaks kept: a report's names
// reach the terminal with their control and format characters escaped.
class ShownOutput {
 public:
  explicit ShownOutput(std::ostream& stream)
      : stream_(stream), saved_(stream.rdbuf(held_.rdbuf())) {}
  ~ShownOutput();
  ShownOutput(const ShownOutput&) = delete;
  ShownOutput& operator=(const ShownOutput&) = delete;

 private:
  std::ostream& stream_;
  std::ostringstream held_;
  std::streambuf* saved_;
};

// Writes `text` to standard output when `path` is empty or "-", else to
// the file `path` through an OutputFile. Throws CommandError naming the
// file when the text cannot be written whole.
void WriteOutput(const std::string& path, const std::string& text);

// `text` with every byte that is not part of a valid UTF-8 sequence
// replaced by U+FFFD (names from a case may hold any bytes).
std::string ValidUtf8(std::string_view text);

// `path`'s extension in lower case, without the dot ("" when it has none).
std::string LowerExtension(const std::string& path);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_OUTPUT_FILE_H_
