// Fuzzes the module's exported functions that write into caller buffers.
// Every buffer has the capacity its header documents (or, for lists edited
// in place, exactly the length of their text) and guard bytes after it;
// after each call the guards must be intact and every output terminated
// within its capacity.
//
// Input: byte 0 picks the function, byte 1 its variant (flag, block, basis);
// the rest splits at zero bytes into the texts passed.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "blockmap/configs.h"
#include "blockmap/records.h"
#include "blockmap/session.h"
#include "blockmap/targets.h"
#include "fuzz/fuzz_support.h"
#include "host/case_import.h"
#include "host/project.h"
#include "host/records.h"
#include "records/vocabulary.h"

namespace {

using blockmap_fuzz::Fail;
using blockmap_fuzz::GuardedBuffer;
using blockmap_fuzz::Quote;

// The capacities the functions are called with.
constexpr std::size_t kModelListCapacity = blockmap::kListCap;
// These capacities come from the module's own constants, so the buffers follow when a limit there
// changes.
constexpr std::size_t kTargetListCapacity = blockmap::kNamesCap;
constexpr std::size_t kEntryCapacity = blockmap::kTextCap;
constexpr std::size_t kTrimListCapacity = blockmap::kListCap;
constexpr std::size_t kComponentCapacity = blockmap::kComponentCap;
constexpr std::size_t kConfigurationCapacity = blockmap::kConfigurationCap;
constexpr std::size_t kProposedTargetsCapacity = blockmap::kListCap;
constexpr std::size_t kDisplaysCapacity = blockmap::kLongListCap;

// A small case: one block per rule family, a column with per-section
// lists, streams for the turbine rule, and last mappings for two blocks.
constexpr char kCase[] = R"json({
  "blocks": [
    {"name": "B1", "model": "CRUSHER", "flowsheet": "F1", "params": {"CRUSHER TYPE": "cone"}},
    {"name": "K1", "model": "GASPRES", "flowsheet": "F1",
     "params": {"DRIVER POWER (SIM)": -500},
     "ports": {"INLET STREAM": ["I1"], "EXIT STREAM": ["E1"]}},
    {"name": "U1", "model": "COLUMN UNITS", "flowsheet": "F1",
     "params": {"DESIGN DIAMETER": "U1 DIAM", "Stage pressure": "U1 PRES"}},
    {"name": "T1", "model": "SHORTCOL", "flowsheet": "F1"},
    {"name": "R1", "model": "RADFRAC", "flowsheet": "F1"},
    {"name": "M1", "model": "MIXER", "flowsheet": "F1"}
  ],
  "streams": [
    {"name": "I1", "params": {"PRESSURE": {"value": 20, "units": "BAR"}}},
    {"name": "E1", "params": {"PRESSURE": {"value": 300, "units": "KPA"}}}
  ],
  "lists": {"U1 DIAM": {"1": "5.00", "2": "5.02"}, "U1 PRES": {"1": "1.2", "S1": "1.3"}}
})json";

// Pairs a block's name with its model, so that a call can pass the model that belongs to the
// block.
struct CaseBlock {
  const char* name;
  const char* model;
};
// Repeats the blocks of kCase by hand. A block added or renamed there must be changed here too, or
// the fuzzer asks for a block that the case does not hold.
constexpr CaseBlock kBlocks[] = {{"B1", "CRUSHER"},  {"K1", "GASPRES"}, {"U1", "COLUMN UNITS"},
                                 {"T1", "SHORTCOL"}, {"R1", "RADFRAC"}, {"M1", "MIXER"}};
// The entry is picked with "variant & 7", so there must be at least eight. The last two are plain
// numbers beside the named bases, to try values a caller might pass by mistake.
constexpr int kBases[] = {VRX_MAP_BASIS_NONE,
                          VRX_MAP_BASIS_DEFAULT,
                          VRX_MAP_BASIS_LAST_SESSION,
                          VRX_MAP_BASIS_SIM_DATA,
                          VRX_MAP_BASIS_SELECTION,
                          VRX_MAP_BASIS_LAST_MAPPING,
                          6,
                          -1};

// Built on the first input and shared by the later ones, so anything a call changes in the host's
// state carries over to the next input. The scenario must exist before the case is imported into
// it, and the project is opened last. The object is not deleted; the static pointer keeps it
// reachable until the process ends.
CtvProject* Project() {
  static CtvProject* project = [] {
    blockmap_fuzz::Scenario();
    std::string error;
    if (!host::ImportCaseText(kCase, "fuzz-case.json", &error)) Fail("setup", error);
    using blockmap::kLastMappedConfigurations;
    using blockmap::kLastMappedNames;
    using blockmap::kMapFile;
    // U1 gets two entries and a configuration, B1 one entry and no configuration, so stored
    // mappings with and without a configuration can both be met.
    _tv_ld_13(kMapFile, kLastMappedNames, "U1", "DTW TRAYED    U1-tower\nDRB KETTLE    U1-reb");
    _tv_ld_13(kMapFile, kLastMappedConfigurations, "U1", "TOWER-ONLY");
    _tv_ld_13(kMapFile, kLastMappedNames, "B1", "ECR CONE      B1");
    auto* p = new CtvProject(0, blockmap_fuzz::kProject, blockmap_fuzz::kScenario);
    if (!p->IsValid()) Fail("setup", "the fuzz project is not valid");
    return p;
  }();
  return project;
}

// The "<=" lets the loop run once more when the text ends in a newline, giving a last empty item:
// "a\n" yields "a" and "". An empty list yields no item.
std::vector<std::string> Items(const std::string& list) {
  std::vector<std::string> items;
  std::size_t start = 0;
  while (start <= list.size() && !list.empty()) {
    const std::size_t nl = list.find('\n', start);
    items.push_back(list.substr(start, nl == std::string::npos ? nl : nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return items;
}

// Trimming only removes entries: the result's items are a subsequence of
// the list's items.
void CheckSubsequence(const char* what, const std::string& before, const std::string& after) {
  // Walks the old list once, matching each remaining entry to the next equal one. From "a", "b",
  // "c" the result "a", "c" passes, while "c", "a" fails because the walk does not go back.
  // Stepping past a match keeps one old entry from standing for two new ones.
  const std::vector<std::string> in = Items(before);
  std::size_t i = 0;
  for (const std::string& item : Items(after)) {
    while (i < in.size() && in[i] != item) ++i;
    if (i == in.size()) Fail(what, "an item was not in the list: " + item);
    ++i;
  }
}

// An input may hold fewer than four parts; a missing one becomes an empty text, so short inputs
// still reach the functions.
void Part(const std::vector<std::string>& parts, std::size_t index, std::string* out) {
  *out = index < parts.size() ? parts[index] : std::string();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  CtvProject* project = Project();
  // Gives 0 to 9. There is no case label for 8, so that value goes to the default branch, which
  // calls MapGetTarget2.
  const int selector = data[0] % 10;
  const int variant = data[1];
  const std::vector<std::string> parts = blockmap_fuzz::SplitInput(data + 2, size - 2, 4);
  std::string a, b, c, d;
  Part(parts, 0, &a);
  Part(parts, 1, &b);
  Part(parts, 2, &c);
  Part(parts, 3, &d);

  switch (selector) {
    case 0: {
      GuardedBuffer models(kModelListCapacity, b);
      GuardedBuffer targets(kTargetListCapacity, c);
      // Read back from the buffer instead of using c, because the buffer may have cut the text to
      // its capacity.
      const std::string given = targets.text();
      if (MapTargetFullNames2(a.c_str(), models.data(), targets.data()) != 1) {
        Fail("MapTargetFullNames2", "did not return 1");
      }
      models.Check("MapTargetFullNames2 model list");
      targets.Check("MapTargetFullNames2 target list");
      if (!models.text().empty()) Fail("MapTargetFullNames2", "the model list was not consumed");
      // New targets may only be added after the given text, so that text must still be the start
      // of the result.
      if (targets.text().compare(0, given.size(), given) != 0) {
        Fail("MapTargetFullNames2", "the given target list was not kept");
      }
      break;
    }
    case 1: {
      GuardedBuffer entry(kEntryCapacity, c);
      if (cco_create_new_tv_name2(a.c_str(), b.c_str(), entry.data()) != entry.data()) {
        Fail("cco_create_new_tv_name2", "did not return the entry buffer");
      }
      entry.Check("cco_create_new_tv_name2");
      break;
    }
    case 2:
    case 3:
    case 4:
    case 5: {
      // Indexed by selector - 2, so the order of the names must match the order of the calls in
      // the inner switch, or a failure is reported under the wrong function.
      static const char* const kNames[] = {"map2_trim_map_list2", "tlm_map_trim_default_map_list2",
                                           "tlm_map_trim_exist_map_list2",
                                           "map2_trim_map_list_from_defaults2"};
      const char* what = kNames[selector - 2];
      GuardedBuffer list(kTrimListCapacity, a);
      // Taken from the buffer, not from a, so that a text cut at the capacity is compared with
      // what the function was really given.
      const std::string before = list.text();
      int result = 0;
      switch (selector) {
        case 2:
          result = map2_trim_map_list2(list.data(), b.c_str(), variant & 1);
          break;
        case 3:
          result = tlm_map_trim_default_map_list2(list.data(), b.c_str());
          break;
        case 4:
          result = tlm_map_trim_exist_map_list2(list.data(), b.c_str());
          break;
        default:
          result = map2_trim_map_list_from_defaults2(list.data(), b.c_str(), variant & 1);
      }
      if (result != 1) Fail(what, "did not return 1");
      list.Check(what);
      CheckSubsequence(what, before, list.text());
      break;
    }
    case 6: {
      // The list buffer is exactly as long as its text plus the terminator, so any growth of the
      // list runs into the guards. Finding an entry must shorten the list, and a result of 0 must
      // leave it as it was.
      GuardedBuffer list(a.size() + 1, a);
      GuardedBuffer out(kComponentCapacity, c);
      const int found = size_get_matching_component2(list.data(), b.c_str(), out.data());
      list.Check("size_get_matching_component2 list");
      out.Check("size_get_matching_component2 out");
      const std::string call = "list " + Quote(a) + " suffix " + Quote(b) + ": list became " +
                               Quote(list.text()) + ", out " + Quote(out.text());
      if (found == 1 && list.text().size() >= a.size()) {
        Fail("size_get_matching_component2", "found an entry but the list did not shrink; " + call);
      }
      if (found == 0 && list.text() != a) {
        Fail("size_get_matching_component2", "found nothing but changed the list; " + call);
      }
      break;
    }
    case 7: {
      // The prefix keeps the name from matching a block of kCase whatever the input holds, so this
      // branch tests the path for an unknown block.
      const std::string block = "NO SUCH BLOCK " + a;
      GuardedBuffer models(kModelListCapacity, b);
      if (map2_modify_tw_sel_map_list2(block.c_str(), models.data()) != models.data()) {
        Fail("map2_modify_tw_sel_map_list2", "did not return the list");
      }
      models.Check("map2_modify_tw_sel_map_list2");
      break;
    }
    case 9: {
      // One display line per target entry at most, within the buffer.
      GuardedBuffer displays(kDisplaysCapacity, c);
      GetTargetDisplay(a.c_str(), b.c_str(), displays.data());
      // With no block or no targets the function must not touch the buffer. Its text must still be
      // the starting text, cut as the buffer cut it.
      if (a.empty() || b.empty()) {
        displays.CheckGuards("GetTargetDisplay");
        if (displays.text() != c.substr(0, kDisplaysCapacity - 1)) {
          Fail("GetTargetDisplay", "wrote for an empty block or target list");
        }
        break;
      }
      displays.Check("GetTargetDisplay");
      // Fewer lines than entries are accepted; only extra lines are an error.
      if (Items(displays.text()).size() > Items(b).size()) {
        Fail("GetTargetDisplay", "more display lines than entries for " + Quote(b));
      }
      break;
    }
    // The low three bits of the variant choose the basis and the upper five the block. Variant 11
    // gives basis entry 3, VRX_MAP_BASIS_SIM_DATA, and pick 1, which is K1 with model GASPRES.
    // Pick 6 is one past the table and stands for the fuzzed block name.
    default: {
      // Blocks of the case by variant, or a fuzzed block; the block's own
      // model unless a model text is given.
      const std::size_t pick = static_cast<std::size_t>(variant >> 3) % (std::size(kBlocks) + 1);
      const std::string block = pick < std::size(kBlocks) ? kBlocks[pick].name : a;
      // The test on pick must stay: for the fuzzed block, kBlocks[pick] would read past the end of
      // the table, so b is used even when it is empty.
      const std::string model = !b.empty() || pick == std::size(kBlocks) ? b : kBlocks[pick].model;
      const int basis = kBases[variant & 7];
      GuardedBuffer configuration(kConfigurationCapacity, c);
      GuardedBuffer targets(kProposedTargetsCapacity, d);
      MapGetTarget2(project, block.c_str(), model.c_str(), configuration.data(), targets.data(),
                    basis);
      configuration.Check("MapGetTarget2 configuration");
      targets.Check("MapGetTarget2 targets");
      break;
    }
  }
  return 0;
}
