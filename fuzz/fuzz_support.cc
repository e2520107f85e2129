/*
 * The first call to Scenario() builds a temporary workspace holding one scenario, and later calls
 * return the same directory. The workspace path sits in one static that both the exit handler and
 * Fail() read, so the directory goes away after a normal exit as well as before an abort. Fail()
 * does not return, so callers need no error path after it. GuardedBuffer keeps text, terminator,
 * filler and guard bytes in one vector, and its checks read that layout back.
 */
#include "fuzz/fuzz_support.h"

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "host/host_data.h"
#include "host/messages.h"
#include "host/records_json.h"
#include "host/settings.h"
#include "host/workspace.h"
#include "records/vocabulary.h"

namespace blockmap_fuzz {
namespace {

constexpr std::size_t kGuardBytes = 32;
// Neither this value nor the filler is zero, so a search for the terminator cannot stop at an
// untouched byte.
constexpr char kGuard = '\x5a';
constexpr char kFiller = '\x7f';

std::string& WorkspaceDir() {
  static std::string dir;
  return dir;
}

void RemoveWorkspace() {
  host::ResetForTests();
  std::error_code ec;
  if (!WorkspaceDir().empty()) std::filesystem::remove_all(WorkspaceDir(), ec);
}

std::string MakeScenario() {
  std::string pattern = "/tmp/blockmap-fuzz-XXXXXX";
  // mkdtemp replaces the X characters in place, so the string holds the real path only after this
  // call.
  if (::mkdtemp(pattern.data()) == nullptr) Fail("setup", "cannot make a temporary directory");
  WorkspaceDir() = pattern;
  // The host's state comes to life in the first reset; registered after
  // it, the removal runs before that state is destroyed at exit.
  host::ResetForTests();
  std::atexit(RemoveWorkspace);
  host::SetWorkspace(pattern);
  host::SetSettingsFile(pattern + "/settings.json");
  host::SetInstallDir("SystemCacheDir", pattern + "/cache");
  host::SetMessageSink([](const std::string&) {});
  std::string error;
  if (!host::CreateScenario(kProject, kScenario, &error)) Fail("setup", error);
  host::SetCurrentProjectScenario(kProject, kScenario);
  if (!host::InstallHostData(host::DefaultDataDirectory(), &error)) Fail("setup", error);
  return host::ScenarioDirectory(kProject, kScenario);
}

}  // namespace

const std::string& Scenario() {
  static const std::string dir = MakeScenario();
  return dir;
}

// A failed dump returns its message as the result instead of aborting, so a scenario without a
// readable "proc" can still be compared before and after an import.
std::string DumpProc() {
  std::string json, error;
  if (!host::DumpRecordsJson(blockmap::kProcFile, &json, &error)) return "(no proc: " + error + ")";
  return json;
}

void Fail(const char* what, const std::string& detail) {
  std::fprintf(stderr, "FUZZ FAILURE in %s: %s\n", what, detail.c_str());
  std::fflush(stderr);
  // abort() skips the exit handlers; the workspace goes first.
  std::error_code ec;
  if (!WorkspaceDir().empty()) std::filesystem::remove_all(WorkspaceDir(), ec);
  std::abort();
}

// Capacity 4 with "abcdef" gives 36 bytes: "abc", a zero, then 32 guards. Capacity 0 leaves guards
// alone with no terminator, which suits CheckGuards() but makes Check() fail.
GuardedBuffer::GuardedBuffer(std::size_t capacity, const std::string& text)
    : capacity_(capacity), bytes_(capacity + kGuardBytes, kGuard) {
  std::fill(bytes_.begin(), bytes_.begin() + capacity, kFiller);
  if (capacity == 0) return;
  const std::size_t length = std::min(text.size(), capacity - 1);
  std::memcpy(bytes_.data(), text.data(), length);
  bytes_[length] = '\0';
}

std::string GuardedBuffer::text() const {
  const char* end = static_cast<const char*>(std::memchr(bytes_.data(), '\0', capacity_));
  return std::string(bytes_.data(), end == nullptr ? capacity_ : end - bytes_.data());
}

void GuardedBuffer::Check(const char* what) const {
  CheckGuards(what);
  if (std::memchr(bytes_.data(), '\0', capacity_) == nullptr) {
    Fail(what, "no terminator within the capacity of " + std::to_string(capacity_));
  }
}

void GuardedBuffer::CheckGuards(const char* what) const {
  for (std::size_t i = capacity_; i < bytes_.size(); ++i) {
    if (bytes_[i] != kGuard) {
      Fail(what, "write past the buffer's capacity of " + std::to_string(capacity_) +
                     " at offset " + std::to_string(i));
    }
  }
}

// Backslashes and quotes are escaped too, so the report stays on one line and is unambiguous: a
// newline shows as \x0a.
std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '"') {
      out += static_cast<char>(c);
    } else {
      static const char kHex[] = "0123456789abcdef";
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out + "\"";
}

// There is at least one part, even for empty input. With max_parts 3, the bytes a, 0, b, 0, c, 0,
// d give "a", "b" and "cd".
std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size,
                                    std::size_t max_parts) {
  std::vector<std::string> parts(1);
  for (std::size_t i = 0; i < size; ++i) {
    const char c = static_cast<char>(data[i]);
    if (c == '\0') {
      if (parts.size() < max_parts) parts.emplace_back();
    } else {
      parts.back().push_back(c);
    }
  }
  return parts;
}

}  // namespace blockmap_fuzz
