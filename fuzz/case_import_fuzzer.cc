// Fuzzes the case importer with arbitrary bytes: a bad case must fail with
// a message and leave the scenario's "proc" as it was; the importer must
// never crash, leak or loop. Missing and unreadable case files must fail
// the same way.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/case_import.h"

namespace {

void ImportMissingFiles(const std::string& scenario_dir) {
  std::string error;
  if (host::ImportCaseFile(scenario_dir + "/no such case.json", &error) || error.empty()) {
    blockmap_fuzz::Fail("ImportCaseFile", "a missing file imported or gave no message");
  }
  error.clear();
  if (host::ImportCaseFile(scenario_dir, &error) || error.empty()) {
    blockmap_fuzz::Fail("ImportCaseFile", "a directory imported or gave no message");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool ready = [] {
    ImportMissingFiles(blockmap_fuzz::Scenario());
    return true;
  }();
  (void)ready;

  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::string before = blockmap_fuzz::DumpProc();
  std::string error;
  if (host::ImportCaseText(text, "fuzz.json", &error)) return 0;
  if (error.empty()) blockmap_fuzz::Fail("ImportCaseText", "failed without a message");
  if (blockmap_fuzz::DumpProc() != before)
    blockmap_fuzz::Fail("ImportCaseText", "a failed import changed proc");
  return 0;
}
