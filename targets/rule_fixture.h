// Test fixture of the target rules: a scenario with a small default-mapping
// table and configuration catalogue, and builders for the case files that
// hold each test's blocks, streams and named lists.
#ifndef BLOCKMAP_TARGETS_RULE_FIXTURE_H_
#define BLOCKMAP_TARGETS_RULE_FIXTURE_H_

#include <cstdio>
#include <string>
#include <vector>

#include "testing/fixtures.h"

namespace blockmap_testing {

// {"value": v, "units": "u"}, a number with its units in a case file.
inline std::string Quantity(double value, const char* units) {
  char text[128];
  std::snprintf(text, sizeof text, R"({"value": %.10g, "units": "%s"})", value, units);
  return text;
}

// A block of a case file; `params` and `ports` are JSON objects.
inline std::string BlockJson(const std::string& name, const std::string& model,
                             const std::string& params = "{}", const std::string& ports = "{}") {
  return R"({"name": ")" + name + R"(", "model": ")" + model + R"(", "params": )" + params +
         R"(, "ports": )" + ports + "}";
}

// A stream of a case file; `params` is a JSON object.
inline std::string StreamJson(const std::string& name, const std::string& params) {
  return R"({"name": ")" + name + R"(", "params": )" + params + "}";
}

inline std::string JoinJson(const std::vector<std::string>& items) {
  std::string out;
  for (const std::string& item : items) out += (out.empty() ? "" : ", ") + item;
  return out;
}

// A whole case file; `lists` is a JSON object of named lists.
inline std::string CaseJson(const std::vector<std::string>& blocks,
                            const std::vector<std::string>& streams = {},
                            const std::string& lists = "{}") {
  return R"({"blocks": [)" + JoinJson(blocks) + R"(], "streams": [)" + JoinJson(streams) +
         R"(], "lists": )" + lists + "}";
}

// The default-mapping table of the rule tests. Default lists differ from
// what the rules select, so a test sees whether a rule decided.
inline constexpr char kDefaultTable[] = R"j({"objects": [
  {"name": "Mapped Models (Source-TALVEK)", "attribute": "", "slots": {
    "CRUSHER": "ECR DEFAULT",
    "SPINSEP": "ECT DEFAULT",
    "FILTER": "EF  DEFAULT",
    "FLOWSEP": "EF  DEFAULT",
    "CLOTHSEP": "EDC DEFAULT",
    "DRYER": "ED  DRUM",
    "SCREEN": "EVS DEFAULT",
    "TUBERX": "DR  PLUG FLOW",
    "EXCHGR": "DHE FIXED T S",
    "GASPRES": "DGC CENTRIF",
    "FLASH2": "DVT CYLINDER\nDP  CENTRIF",
    "EMPTYDEF": "",
    "COLUMN": "TOWER-CONFIG\nDTW TRAYED    tower\nDRB KETTLE    reb\nDHE TEMA EXCH cond",
    "COLUMN UNITS": "TOWER-CONFIG\nDTW TOWER     tower\nDRB KETTLE    reb",
    "STAGECOL": "TOWER-CONFIG\nDTW TOWER     tower\nDRB KETTLE    reb",
    "SHORTCOL": "TOWER-CONFIG\nDTW TOWER\nDRB KETTLE",
    "RADFRAC": "TOWER-CONFIG"
  }},
  {"name": "Simulation Models", "attribute": "", "slots": {"FLASH2": "", "MIXER": ""}}
]})j";

// Configuration models of the rule tests: "TOWER-CONFIG" and "TOWER-ONLY".
inline constexpr char kCatalogue[] = R"({"objects": [
  {"name": "Configurations", "attribute": "", "slots": {
    "COLUMN": ["TOWER-CONFIG", "TOWER-ONLY"],
    "COLUMN UNITS": ["TOWER-CONFIG", "TOWER-ONLY"],
    "STAGECOL": ["TOWER-CONFIG", "TOWER-ONLY"],
    "SHORTCOL": ["TOWER-CONFIG", "TOWER-ONLY"],
    "RADFRAC": ["TOWER-CONFIG", "TOWER-ONLY"]
  }}
]})";

class RuleTest : public ScenarioTest {
 protected:
  void SetUp() override {
    ScenarioTest::SetUp();
    LoadRecords("map", kDefaultTable);
    LoadRecords(CatalogueType(), kCatalogue);
  }
};

// A caller buffer prefilled with a marker, to see what a call wrote.
template <std::size_t N>
struct Buffer {
  Buffer() { Fill(); }
  void Fill() {
    for (std::size_t i = 0; i + 1 < N; ++i) text[i] = static_cast<char>('a' + i % 26);
    text[N - 1] = '\0';
  }
  bool Untouched() const {
    Buffer<N> fresh;
    return std::string(text, N) == std::string(fresh.text, N);
  }
  char text[N];
};

}  // namespace blockmap_testing

#endif  // BLOCKMAP_TARGETS_RULE_FIXTURE_H_
