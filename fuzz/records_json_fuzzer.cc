// Fuzzes record-file JSON loading. The first byte picks the mode: even
// replaces a file's objects, odd loads over a file that holds two objects
// already. A text that loads must dump, and the dump must load and dump
// again to the same text; a text that fails must leave the file as it was.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "host/records_json.h"

namespace {

constexpr char kType[] = "fuzzrec";
constexpr char kRoundTripType[] = "fuzzrec2";
constexpr char kExisting[] = R"json({"objects": [
  {"name": "Mapped Models (Source-TALVEK)", "slots": {"CRUSHER": ["ECR JAW"], "N": 2}},
  {"name": "B1", "attribute": "Mapped Models (Source-TALVEK)",
   "slots": {"AREA": {"value": 100, "units": "SQFT"}, "NOTE": "text"}}
]})json";

std::string Dump(const char* type) {
  std::string json, error;
  if (!host::DumpRecordsJson(type, &json, &error)) {
    blockmap_fuzz::Fail("DumpRecordsJson", error);
  }
  return json;
}

void Load(const char* type, const std::string& json, bool replace) {
  std::string error;
  if (!host::LoadRecordsJson(type, json, "fixed.json", replace, &error)) {
    blockmap_fuzz::Fail("LoadRecordsJson", "a fixed text did not load: " + error);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  blockmap_fuzz::Scenario();
  const bool replace = size == 0 || (data[0] & 1) == 0;
  const std::string text =
      size == 0 ? std::string() : std::string(reinterpret_cast<const char*>(data) + 1, size - 1);
  Load(kType, replace ? "{\"objects\": []}" : kExisting, /*replace=*/true);
  const std::string before = Dump(kType);

  std::string error;
  if (!host::LoadRecordsJson(kType, text, "fuzz.json", replace, &error)) {
    if (error.empty()) blockmap_fuzz::Fail("LoadRecordsJson", "failed without a message");
    if (Dump(kType) != before) {
      blockmap_fuzz::Fail("LoadRecordsJson", "a failed load changed the file");
    }
    return 0;
  }
  const std::string first = Dump(kType);
  if (!host::LoadRecordsJson(kRoundTripType, first, "dump.json", /*replace=*/true, &error)) {
    blockmap_fuzz::Fail("LoadRecordsJson", "a dump does not load back: " + error);
  }
  const std::string second = Dump(kRoundTripType);
  if (second != first) {
    blockmap_fuzz::Fail("DumpRecordsJson",
                        "a dump loaded back dumps differently:\n" + first + "\n---\n" + second);
  }
  return 0;
}
