// Fuzzes the DWSIM flowsheet importer with arbitrary bytes, zip archives
// and XML documents alike: reading must fail with one line of message or
// give a case that the case importer takes or refuses with a message,
// leaving the scenario's "proc" as it was; never a crash, leak or loop.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/case_import.h"
#include "host/import/dwsim_import.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)blockmap_fuzz::Scenario();
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  host::dwsim::Options options;
  options.max_document_bytes = std::size_t{4} << 20;  // small inputs inflate to little
  std::string json, error;
  host::CaseImportSummary summary;
  if (!host::dwsim::ToCaseJson(bytes, "fuzz.dwxmz", options, &json, &summary, &error)) {
    if (error.rfind("fuzz.dwxmz: ", 0) != 0 || error.find('\n') != std::string::npos) {
      blockmap_fuzz::Fail("ToCaseJson",
                          "not one line naming the file: " + blockmap_fuzz::Quote(error));
    }
    return 0;
  }
  const std::string before = blockmap_fuzz::DumpProc();
  error.clear();
  if (host::ImportCaseText(json, "fuzz.json", &error)) return 0;
  if (error.empty()) blockmap_fuzz::Fail("ImportCaseText", "failed without a message");
  if (blockmap_fuzz::DumpProc() != before)
    blockmap_fuzz::Fail("ImportCaseText", "a failed import changed proc");
  return 0;
}
