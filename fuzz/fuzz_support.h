// Shared pieces of the fuzz targets: a scenario made once per process in a
// temporary workspace, caller buffers with guard bytes after their
// capacity, and splitting one input into several texts.
#ifndef BLOCKMAP_FUZZ_FUZZ_SUPPORT_H_
#define BLOCKMAP_FUZZ_FUZZ_SUPPORT_H_

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace blockmap_fuzz {

// Project and scenario of the fuzz workspace.
inline constexpr char kProject[] = "FUZZPROJ";
inline constexpr char kScenario[] = "BASE";

// Makes (on the first call) a temporary workspace with the scenario
// kProject/kScenario current, the host's data installed and host messages
// discarded; the workspace is removed at exit. Aborts when the workspace
// cannot be made. Returns the scenario's directory.
const std::string& Scenario();

// The current scenario's "proc" as record-file JSON, to compare before and
// after a failed import.
std::string DumpProc();

// Reports a broken expectation on stderr and aborts, so that the fuzzing
// engine keeps the input.
[[noreturn]] void Fail(const char* what, const std::string& detail);

// A caller buffer of `capacity` characters followed by guard bytes. The
// initial text is cut to capacity - 1; the rest of the capacity after its
// terminator holds filler bytes, so a missing terminator shows.
class GuardedBuffer {
 public:
  explicit GuardedBuffer(std::size_t capacity, const std::string& text = std::string());
  char* data() { return bytes_.data(); }
  const char* data() const { return bytes_.data(); }
  std::size_t capacity() const { return capacity_; }
  // The text up to the first terminator within capacity.
  std::string text() const;
  // Fails unless the guards are intact and a terminator lies within the
  // capacity. `what` names the call in the report.
  void Check(const char* what) const;
  // Fails unless the guards are intact (for calls that may write nothing).
  void CheckGuards(const char* what) const;

 private:
  std::size_t capacity_;
  std::vector<char> bytes_;
};

// The text in double quotes, bytes outside printable ASCII as \xNN.
std::string Quote(const std::string& text);

// Splits the input at zero bytes: the texts a C function can receive. At
// most `max_parts` parts; the last part keeps the remaining bytes with their
// zero bytes dropped.
std::vector<std::string> SplitInput(const std::uint8_t* data, std::size_t size,
                                    std::size_t max_parts);

}  // namespace blockmap_fuzz

#endif  // BLOCKMAP_FUZZ_FUZZ_SUPPORT_H_
