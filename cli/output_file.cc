/*
 * Writes a command's output so that a regular file is either replaced whole or left as it was.
 * OutputFile chooses in its constructor between three ways: sharing standard output or error,
 * writing straight into a device or pipe, or filling a temporary beside the target. Write then
 * fills the chosen descriptor, and Commit must follow, since only it renames the temporary over
 * the target; without it the destructor throws the text away. WriteOutput runs that sequence for a
 * whole text, and the remaining functions prepare text and names for output.
 */
#include "cli/output_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <random>

#include "blockmap/shown_text.h"
#include "cli/workspace.h"

namespace blockmap_cli {

namespace {

namespace fs = std::filesystem;

// A name for a temporary beside `target`: hidden, and random so that no
// one can plant anything at it in advance.
fs::path TemporaryName(const fs::path& target) {
  // The array's size counts the closing NUL, so one is taken off to draw from the 36 characters
  // only. For "out/map.csv" the name is "out/.map.csv.tmp-" and 12 of them; staying in the
  // target's directory keeps the later rename within one file system.
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static std::random_device random;
  std::string suffix;
  for (int i = 0; i < 12; ++i) suffix += kLetters[random() % (sizeof kLetters - 1)];
  return target.parent_path() / ("." + target.filename().string() + ".tmp-" + suffix);
}

// The descriptor among standard output and error that is the file `st`
// describes, or -1.
int StandardStreamOf(const struct stat& st) {
  // Device and inode together identify a file, so this also finds a stream redirected to the path
  // under another name.
  for (int fd : {1, 2}) {
    struct stat own {};
    if (fstat(fd, &own) == 0 && own.st_dev == st.st_dev && own.st_ino == st.st_ino) return fd;
  }
  return -1;
}

}  // namespace

OutputFile::OutputFile(const std::string& path) : shown_(path), target_(path) {
  struct stat st {};
  const bool exists = stat(target_.c_str(), &st) == 0;
  // Only a missing file may be created. Any other stat error, such as a directory that may not be
  // searched, ends here.
  if (!exists && errno != ENOENT) Fail(errno);
  struct stat link {};
  // stat follows links and lstat does not, so a name only lstat finds is a link whose target is
  // missing.
  if (!exists && lstat(target_.c_str(), &link) == 0) {
    throw CommandError("cannot write '" + shown_ + "': it is a link to nothing",
                       ErrorKind::kOutput);
  }
  if (exists) {
    if (const int fd = StandardStreamOf(st); fd >= 0) {
      // Text already buffered in the streams must go out first, or it would land after what Write
      // sends directly to the descriptor. The descriptor is borrowed, so neither Commit nor the
      // destructor closes it.
      std::cout.flush();
      std::cerr.flush();
      fd_ = fd;
      owns_fd_ = false;
      return;
    }
    if (S_ISDIR(st.st_mode)) Fail(EISDIR);
    // Renaming a file over a device or pipe would destroy it, so it is opened and written in
    // place, and `temporary_` stays empty.
    if (S_ISCHR(st.st_mode) || S_ISFIFO(st.st_mode)) {
      fd_ = open(target_.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
      if (fd_ < 0) Fail(errno);
      return;
    }
    if (!S_ISREG(st.st_mode)) {
      throw CommandError("cannot write '" + shown_ + "': it is not a file to write into",
                         ErrorKind::kOutput);
    }
    std::error_code ec;
    target_ = fs::canonical(target_, ec);  // through a link: the file it names
    if (ec) Fail(ec.value());
  }
  for (int attempt = 0; attempt < 100 && fd_ < 0; ++attempt) {
    temporary_ = TemporaryName(target_);
    // O_EXCL refuses a name that exists, and only that refusal is worth another random name; other
    // errors end the loop.
    fd_ = open(temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd_ < 0 && errno != EEXIST) break;
  }
  if (fd_ < 0) {
    // The error is kept before other calls can change errno. Clearing the name keeps it from
    // standing for a file that was never created.
    const int error = errno;
    temporary_.clear();
    Fail(error);
  }
  // A replaced file keeps its permissions.
  if (exists) fchmod(fd_, st.st_mode & 0777);
}

OutputFile::~OutputFile() {
  if (owns_fd_ && fd_ >= 0) close(fd_);
  // Commit clears the name after its rename, so a name still set here belongs to an unfinished
  // output.
  if (!temporary_.empty()) unlink(temporary_.c_str());
}

void OutputFile::Fail(int error) const {
  throw CommandError("cannot write '" + shown_ + "': " + std::strerror(error), ErrorKind::kOutput);
}

// One write may take only part of the text, so the loop drops what was taken and goes on. An
// interrupted call is repeated, and a write of 0 bytes counts as an I/O error so that the loop
// cannot spin.
void OutputFile::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = write(fd_, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) Fail(n < 0 ? errno : EIO);
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

void OutputFile::Commit() {
  if (!owns_fd_) return;
  if (temporary_.empty()) {
    // `fd_` is given up before close, here and below, so that the destructor does not close the
    // number a second time when close reports an error.
    const int fd = fd_;
    fd_ = -1;
    if (close(fd) != 0) Fail(errno);
    return;
  }
  // The data is flushed to disk before the rename, so the target's name does not come to stand for
  // text that is not written yet. A failure up to the rename leaves the old file in place.
  if (fsync(fd_) != 0) Fail(errno);
  const int fd = fd_;
  fd_ = -1;
  if (close(fd) != 0) Fail(errno);
  // What stands at the name now is replaced only when it is a regular file.
  struct stat st {};
  if (lstat(target_.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
    throw CommandError("cannot write '" + shown_ +
                           "': it was replaced by something other than a file while being written",
                       ErrorKind::kOutput);
  }
  if (rename(temporary_.c_str(), target_.c_str()) != 0) Fail(errno);
  temporary_.clear();
}

ShownOutput::~ShownOutput() {
  // The stream gets its own buffer back first; the held text is then written through it.
  stream_.rdbuf(saved_);
  stream_ << blockmap::ShownText(held_.str(), "\n");
  stream_.flush();
}

void WriteOutput(const std::string& path, const std::string& text) {
  if (path.empty() || path == "-") {
    std::cout << text;
    std::cout.flush();
    if (!std::cout)
      throw CommandError("cannot write the output to standard output", ErrorKind::kOutput);
    return;
  }
  OutputFile file(path);
  file.Write(text);
  file.Commit();
}

// Each byte that starts no valid sequence becomes one U+FFFD and the scan moves on by one byte.
// For E2 82 41 the third byte is no continuation, so E2 and then 82 are replaced and "A" is kept.
std::string ValidUtf8(std::string_view text) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto byte = [&text](std::size_t at) { return static_cast<unsigned char>(text[at]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead < 0x80) {
      length = 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      if (lead == 0xE0) low = 0xA0;   // no overlong forms
      if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;  // nothing above U+10FFFF
    }
    // A length of 0 marks a byte that cannot lead, such as a stray continuation or C0; the second
    // test catches a sequence cut off by the end of the text.
    bool valid = length > 0 && i + length <= text.size();
    for (std::size_t k = 1; valid && k < length; ++k) {
      const unsigned char c = byte(i + k);
      valid = k == 1 ? (c >= low && c <= high) : (c >= 0x80 && c <= 0xBF);
    }
    if (valid) {
      out.append(text.substr(i, length));
      i += length;
    } else {
      out += kReplacement;
      ++i;
    }
  }
  return out;
}

// Gives "csv" for "Map.CSV", and "" for a name without an extension or one such as ".csv", whose
// leading dot begins the file name itself.
std::string LowerExtension(const std::string& path) {
  std::string ext = fs::path(path).extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return ext;
}

}  // namespace blockmap_cli
