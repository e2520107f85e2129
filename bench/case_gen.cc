/*
 * Builds the JSON text of a random plant as one long chain: a block takes the last stream made as
 * its inlet and adds its own outlet, so pressure carries from block to block. Blocks are written
 * while they are drawn; streams and column data lists gather in vectors and are written after the
 * hierarchies. The random values come from one generator, so adding, dropping or moving a draw
 * changes what comes after it. The JSON writer tracks commas but not nesting, so opens and closes
 * must be paired by the caller.
 */
#include "bench/case_gen.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace blockmap_bench {

namespace {

// SplitMix64: small, fast and the same on every platform (the standard
// distributions are not), so a seed always gives the same case.
class Rng {
 public:
  explicit Rng(std::uint64_t seed) : state_(seed) {}
  // Adds a fixed odd step to the state, wrapping at 2^64, then mixes a copy of it. Because the
  // step is odd, the state passes through all 2^64 values before it repeats.
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9e3779b97f4a7c15ULL);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
    return z ^ (z >> 31);
  }
  // Takes the remainder, so results run from 0 to n - 1; n must not be 0.
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  // The shift keeps the top 53 bits, as many as a double holds exactly, and dividing by 2^53 turns
  // them into a fraction from 0 up to but not including 1.
  double Uniform(double lo, double hi) {
    return lo + (hi - lo) * static_cast<double>(Next() >> 11) / 9007199254740992.0;
  }
  bool Chance(double p) { return Uniform(0, 1) < p; }
  template <typename T, std::size_t N>
  const T& Pick(const T (&items)[N]) {
    return items[Below(N)];
  }

 private:
  std::uint64_t state_;
};

// JSON text writer for the few shapes a case holds. Names and texts the
// generator makes are plain ASCII without quotes or backslashes.
class Json {
 public:
  std::string& out() { return out_; }
  void Text(const std::string& s) {
    out_ += '"';
    out_ += s;
    out_ += '"';
  }
  // Resetting first_ lets the value after the colon go out without a comma. Key, Value, Key then
  // puts a comma before the second key, because Value turns first_ off again.
  void Key(const std::string& k) {
    Comma();
    Text(k);
    out_ += ':';
    first_ = true;
  }
  void Open(char c) {
    Comma();
    out_ += c;
    first_ = true;
  }
  // The closed object or array is itself an item of the one around it, so whatever follows needs a
  // comma, even after an empty list.
  void Close(char c) {
    out_ += c;
    first_ = false;
  }
  void Value(const std::string& s) {
    Comma();
    Text(s);
    first_ = false;
  }
  // Writes six significant digits, so 1234567 goes out as 1.23457e+06. v must be finite, as JSON
  // has no form for infinity or NaN.
  void Number(double v) {
    Comma();
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    out_ += buf;
    first_ = false;
  }
  void WithUnits(double v, const char* units) {
    Open('{');
    Key("value");
    Number(v);
    Key("units");
    Value(units);
    Close('}');
  }
  void TextList(const std::vector<std::string>& items) {
    Open('[');
    for (const auto& s : items) Value(s);
    Close(']');
  }

 private:
  void Comma() {
    if (!first_) out_ += ',';
    first_ = false;
  }
  std::string out_;
  bool first_ = true;
};

// A pressure in PSIA shown in one of the units simulators report.
struct Pressure {
  double value;
  const char* units;
};
Pressure InUnits(double psia, Rng& rng) {
  switch (rng.Below(3)) {
    case 0:
      return {psia, "PSIA"};
    case 1:
      return {psia / 14.5038, "BAR"};
    default:
      return {psia * 6.89476, "KPA"};
  }
}

// The models of a plant and how often each occurs (weights).
struct ModelShare {
  const char* model;
  const char* prefix;  // block-name prefix, as engineers tag equipment
  // Relative, not a percentage: the weights add up to 88, so EXCHGR with 12 gets about 13.6% of
  // the blocks.
  int weight;
};
constexpr ModelShare kModels[] = {
    {"FLASH2", "V", 10}, {"FLASH3", "V", 2},    {"HEATER", "E", 9},       {"EXCHGR", "E", 12},
    {"GASPRES", "K", 7}, {"PUMP", "P", 10},     {"VALVE", "FV", 8},       {"MIXER", "M", 5},
    {"FSPLIT", "SP", 3}, {"STAGECOL", "T", 3},  {"COLUMN UNITS", "T", 2}, {"RSTOIC", "R", 2},
    {"TUBERX", "R", 2},  {"CRUSHER", "CR", 3},  {"SCREEN", "SC", 2},      {"SPINSEP", "CF", 2},
    {"FILTER", "F", 2},  {"CLOTHSEP", "BH", 2}, {"DRYER", "D", 2},
};

// Walks the table taking weights off r until it drops below 0. With r = 11, FLASH2 leaves 1 and
// FLASH3 leaves -1, so FLASH3 is chosen. r starts below the total, so the loop returns before the
// last line is reached.
const ModelShare& PickModel(Rng& rng) {
  int total = 0;
  for (const auto& m : kModels) total += m.weight;
  int r = static_cast<int>(rng.Below(static_cast<std::size_t>(total)));
  for (const auto& m : kModels) {
    if ((r -= m.weight) < 0) return m;
  }
  return kModels[0];
}

struct Stream {
  std::string name;
  double psia;
  double temperature_f;
  double vapor_cfm;
};

constexpr std::size_t kBlocksPerArea = 120;
constexpr std::size_t kBlocksPerHierarchy = 40;

}  // namespace

std::string GenerateCase(std::size_t blocks, std::uint32_t seed) {
  // The block count goes into the seed too, so a larger case is not a smaller one with blocks
  // added.
  Rng rng(seed * 0x100000001b3ULL + blocks);
  Json j;
  j.out().reserve(blocks * 700);
  std::vector<Stream> streams;
  streams.reserve(blocks + 1);
  streams.push_back(
      {"S-000000", rng.Uniform(50, 900), rng.Uniform(40, 200), rng.Uniform(50, 5000)});
  std::vector<std::string> names;
  names.reserve(blocks);
  // Named lists of column data: name -> (key, value) pairs.
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>> lists;

  j.Open('{');
  j.Key("blocks");
  j.Open('[');
  for (std::size_t i = 0; i < blocks; ++i) {
    const ModelShare& m = PickModel(rng);
    char name[32];
    std::snprintf(name, sizeof name, "%s-%06zu", m.prefix, i + 1);
    names.emplace_back(name);
    const std::string model = m.model;
    // Read only before the push_back below; after that, back() is the outlet, so the inlet is
    // looked up again one place earlier.
    const Stream& in = streams.back();
    // The outlet follows from what the unit does to the pressure.
    double out_psia = in.psia * rng.Uniform(0.95, 0.99);
    double power = 0;
    if (model == "GASPRES") {
      // The chance is drawn before the pressure is tested, so the draw is used up either way.
      // Expansion needs more than 200 psia at the inlet, and its power is negative.
      const bool expander = rng.Chance(0.25) && in.psia > 200;
      out_psia = expander ? in.psia * rng.Uniform(0.2, 0.5) : in.psia * rng.Uniform(1.8, 3.5);
      power = expander ? -rng.Uniform(100, 3000) : rng.Uniform(200, 8000);
    } else if (model == "PUMP") {
      out_psia = in.psia * rng.Uniform(1.5, 4);
      power = rng.Uniform(5, 400);
    } else if (model == "VALVE") {
      out_psia = in.psia * rng.Uniform(0.4, 0.8);
    } else if (model == "DRYER" && rng.Chance(0.4)) {
      out_psia = rng.Uniform(2, 13);  // vacuum dryer
    }
    // Ratios multiply along the chain, so without a limit a run of compressors and pumps would
    // keep climbing. 1500 psia times 2.5 gives 3750, which is replaced by a fresh draw from 200 to
    // 900. The floor of 1 does the same for long runs of pressure drops.
    if (out_psia > 3000) out_psia = rng.Uniform(200, 900);
    if (out_psia < 1) out_psia = 1;
    char sname[32];
    std::snprintf(sname, sizeof sname, "S-%06zu", i + 1);
    streams.push_back({sname, out_psia, rng.Uniform(40, 400), rng.Uniform(50, 20000)});
    const Stream& inlet = streams[streams.size() - 2];
    const Stream& exit = streams.back();

    j.Open('{');
    j.Key("name");
    j.Value(name);
    j.Key("model");
    j.Value(model);
    char guid[40];
    std::snprintf(guid, sizeof guid, "{%08llX-%04zX-4%03zX}",
                  static_cast<unsigned long long>(rng.Next() & 0xffffffffULL), i & 0xffff,
                  rng.Below(0xfff));
    j.Key("unitop_id");
    j.Value(guid);
    j.Key("display_name");
    j.Value(std::string(name) + " " + model);
    // About one block in twenty names no flowsheet. For the others, the integer division puts i =
    // 119 in AREA 001 and i = 120 in AREA 002.
    if (!rng.Chance(0.05)) {
      char area[32];
      std::snprintf(area, sizeof area, "AREA %03zu", i / kBlocksPerArea + 1);
      j.Key("flowsheet");
      j.Value(area);
    }
    j.Key("params");
    j.Open('{');
    j.Key("TEMPERATURE");
    j.WithUnits(exit.temperature_f, "F");
    if (model == "GASPRES" || model == "PUMP") {
      j.Key(model == "GASPRES" ? "DRIVER POWER (SIM)" : "DRIVER POWER");
      j.WithUnits(power, "KW");
    }
    if (model == "EXCHGR") {
      static const char* kPrograms[] = {"RIVTUBE", "RIVTUBE", "RIVTUBE", "RIVAIR", ""};
      static const char* kTema[] = {"AEL", "AKU", "BKT", "BEM", "AES", "DEU"};
      const std::string program = rng.Pick(kPrograms);
      if (!program.empty()) {
        j.Key("QhxProgram");
        j.Value(program);
        j.Key("QhxFileName");
        j.Value(std::string(name) + (program == "RIVAIR" ? ".air" : ".tube"));
        if (program == "RIVTUBE") {
          j.Key("TEMA TYPE");
          j.Value(rng.Pick(kTema));
        }
      }
      j.Key("DUTY");
      j.WithUnits(rng.Uniform(0.5, 80), "MMBTU/HR");
    } else if (model == "HEATER") {
      j.Key("DUTY");
      j.WithUnits(rng.Uniform(0.5, 40), "MMBTU/HR");
    } else if (model == "CRUSHER") {
      static const char* kTypes[] = {"CONE",     "HAMMER-MILL", "BALL-MILL",   "GYRATORY",
                                     "ROD-MILL", "IMPACT-MILL", "SINGLE-ROLL", "JAW"};
      j.Key("CRUSHER TYPE");
      j.Value(rng.Pick(kTypes));
    } else if (model == "SPINSEP") {
      static const char* kTypes[] = {"DISC", "PUSHER", "BASKET", "SOLID-BOWL"};
      j.Key("CENTRIFUGE TYPE");
      j.Value(rng.Pick(kTypes));
    } else if (model == "FILTER") {
      static const char* kTypes[] = {"DISC", "DRUM", "BELT", "Plate", "Capillary"};
      j.Key("FILTER TYPE");
      j.Value(rng.Pick(kTypes));
    } else if (model == "CLOTHSEP") {
      j.Key("FILTER AREA");
      j.WithUnits(rng.Uniform(100, 4000), "SF");
    } else if (model == "DRYER") {
      static const char* kTypes[] = {"SPRAY", "SHORTCUT", "TRAY", "ROTARY"};
      j.Key("DRYER TYPE");
      j.Value(rng.Pick(kTypes));
    } else if (model == "TUBERX") {
      j.Key("NUMBER OF TUBES/SHELL");
      j.Number(static_cast<double>(1 + rng.Below(24)));
    } else if (model == "STAGECOL") {
      j.Key("NUMBER OF STAGES");
      j.Number(static_cast<double>(10 + rng.Below(40)));
      if (rng.Chance(0.6)) {
        j.Key("Reboiler exit vapor fraction");
        j.Number(rng.Uniform(0.1, 0.9));
      }
    } else if (model == "COLUMN UNITS") {
      const std::size_t sections = 1 + rng.Below(3);
      const double diameter = rng.Uniform(3, 14);
      const bool stepped = rng.Chance(0.5);
      std::vector<std::pair<std::string, std::string>> diameters, pressures;
      for (std::size_t s = 0; s < sections; ++s) {
        char v[32];
        // A stepped column widens by 0.5 per section: 5 with three sections gives 5.00, 5.50 and
        // 6.00. Otherwise the sections are equal.
        std::snprintf(v, sizeof v, "%.2f", diameter + (stepped ? 0.5 * static_cast<double>(s) : 0));
        diameters.emplace_back(std::to_string(s + 1), v);
      }
      const std::size_t stages = 10 + rng.Below(30);
      // Steps of 1 to 6 leave gaps in the stage list, and the last stage may be missing; stage 1
      // is there every time.
      for (std::size_t s = 1; s <= stages; s += 1 + rng.Below(6)) {
        char v[32];
        std::snprintf(v, sizeof v, "%.1f", inlet.psia + static_cast<double>(s) * 0.1);
        pressures.emplace_back((rng.Chance(0.5) ? "S" : "") + std::to_string(s), v);
      }
      j.Key("DESIGN DIAMETER");
      // The parameter holds the name of a list, not the data. The same text must name the list
      // added below, and the block name in it keeps the lists of different columns apart.
      j.Value(std::string(name) + " DIAMETERS");
      j.Key("Stage pressure");
      j.Value(std::string(name) + " PRESSURES");
      lists.emplace_back(std::string(name) + " DIAMETERS", std::move(diameters));
      lists.emplace_back(std::string(name) + " PRESSURES", std::move(pressures));
    }
    j.Close('}');
    j.Key("ports");
    j.Open('{');
    j.Key("INLET STREAM");
    j.TextList({inlet.name});
    j.Key("EXIT STREAM");
    j.TextList({exit.name});
    j.Close('}');
    j.Close('}');
  }
  j.Close(']');

  j.Key("hierarchies");
  j.Open('[');
  // The condition makes sure names[start + 2] exists: 42 blocks give one hierarchy, 43 give a
  // second one from blocks 41 to 43, and fewer than 3 give none.
  for (std::size_t start = 0; start + 3 <= blocks; start += kBlocksPerHierarchy) {
    char name[32];
    std::snprintf(name, sizeof name, "H-%05zu", start / kBlocksPerHierarchy + 1);
    j.Open('{');
    j.Key("name");
    j.Value(name);
    j.Key("model");
    j.Value("HIERARCHY");
    j.Key("members");
    j.TextList({names[start], names[start + 1], names[start + 2]});
    j.Key("flowsheet");
    char area[32];
    std::snprintf(area, sizeof area, "AREA %03zu", start / kBlocksPerArea + 1);
    j.Value(area);
    j.Close('}');
  }
  j.Close(']');

  j.Key("streams");
  j.Open('[');
  for (const Stream& s : streams) {
    // Pressures stay in PSIA until here; the unit is drawn per stream, so neighbours in the chain
    // may be shown in different units.
    const Pressure p = InUnits(s.psia, rng);
    j.Open('{');
    j.Key("name");
    j.Value(s.name);
    j.Key("params");
    j.Open('{');
    j.Key("PRESSURE");
    j.WithUnits(p.value, p.units);
    j.Key("TEMPERATURE");
    j.WithUnits(s.temperature_f, "F");
    j.Key("VAPOR VOLUMETRIC FLOW");
    j.WithUnits(s.vapor_cfm, "CFM");
    j.Close('}');
    j.Close('}');
  }
  j.Close(']');

  j.Key("lists");
  j.Open('{');
  for (const auto& [list_name, items] : lists) {
    j.Key(list_name);
    j.Open('{');
    for (const auto& [key, value] : items) {
      j.Key(key);
      j.Value(value);
    }
    j.Close('}');
  }
  j.Close('}');
  j.Close('}');
  j.out() += '\n';
  // out() returns a reference, so without the move the whole text would be copied.
  return std::move(j.out());
}

}  // namespace blockmap_bench
