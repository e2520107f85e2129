// Premapping: deciding whether a configuration block must be premapped
// (again), running the host's premap operation, and cutting the block's
// target list down to what the premap produced.
//
// An entry longer than kMaxEntry characters never matches a premap slot: it
// could not be handed back whole in the 128-character entry buffer. It stays
// whole in the list and is treated like any other unmatched entry.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "records/load_guard.h"
#include "records/records.h"

namespace blockmap {
namespace {

constexpr char kPremapFile[] = "vrxproc";
constexpr std::size_t kMaxEntry = 127;
constexpr std::size_t kEntryCapacity = 128;
constexpr std::size_t kNameCapacity = 256;
constexpr std::size_t kModelCapacity = 512;
constexpr std::size_t kUpdateCapacity = 64;
constexpr std::size_t kTargetCapacity = 4096;
constexpr std::size_t kTrimmedCapacity = 6144;
constexpr std::size_t kRestListCapacity = 1024;
constexpr std::size_t kTrimListCapacity = 2048;

// Takes from `list` the entry whose component name ends in "-<suffix>" (the
// first occurrence of that key ends the entry; letter case counts). Each
// entry that does not match goes to the back, so after a search the entries
// before the match follow those after it; without a match the list keeps
// its order.
bool TakeMatchingComponent(std::string& list, const std::string& suffix, std::string* match) {
  const std::string key = "-" + suffix;
  if (key.size() > kMaxEntry) return false;
  // The search rotates a copy; without a match the caller's list stays byte
  // for byte as it was (a rebuilt list could not keep an empty end item).
  std::string rotated = list;
  const std::size_t count = CountItems(rotated);
  for (std::size_t i = 0; i < count; ++i) {
    std::string entry = PopFirstItem(rotated);
    const std::size_t at = entry.find(key);
    if (entry.size() <= kMaxEntry && at != std::string::npos && at + key.size() == entry.size()) {
      *match = std::move(entry);
      list = std::move(rotated);
      return true;
    }
    AppendItem(rotated, entry);
  }
  return false;
}

// Frees a pair list of the list library.
struct List2Deleter {
  void operator()(TvList2* list) const { list2_delete(list); }
};
using List2Owner = std::unique_ptr<TvList2, List2Deleter>;

// The slot names of the block's "PREMAP#<block>" object, in slot order;
// false when the object is absent or its slots cannot be loaded.
bool PremapSlotNames(const std::string& block, std::vector<std::string>* names) {
  const std::string object = "PREMAP#" + block;
  ScopedLoad load(kPremapFile, ScopedLoad::Mode::kUpdate);
  if (_tv_ld_27(kPremapFile, object.c_str()) == 0) return false;
  TvList2* slot_names = nullptr;
  TvList2* slot_values = nullptr;
  const bool loaded =
      lo_load_list2_all(kPremapFile, object.c_str(), &slot_names, &slot_values) != 0;
  // Owned from here on, so the lists are freed even when copying a name fails.
  const List2Owner names_owner(slot_names);
  const List2Owner values_owner(slot_values);
  if (loaded) {
    const int n = list2_length(slot_names);
    for (int i = 0; i < n; ++i) names->emplace_back(View(list2_get_item(slot_names, i, nullptr)));
  }
  return loaded;
}

}  // namespace
}  // namespace blockmap

// Premaps a configuration block when needed and trims `targets` (4096
// characters, in and out) to what the premap produced. Always 1.
BLOCKMAP_C_API int Map_PreMapCode2(CtvProject* project, const char* area, const char* block,
                                   const char* configuration, char* targets) {
  return blockmap::Guard(1, [&] {
    if (targets == nullptr) return 1;
    const std::string area_name(blockmap::View(area));
    const std::string block_name(blockmap::View(block));
    std::string config(blockmap::View(configuration));

    char model[blockmap::kModelCapacity] = "";
    GetSimModelName(block_name.c_str(), model);
    if (IsConfigModel2(model) == 0) return 1;

    std::vector<char> names(blockmap::kTargetCapacity, '\0');
    const bool mapped = GetMappedNames2(block_name.c_str(), names.data()) == 1;
    std::vector<char> working = blockmap::WritableCopy(targets, blockmap::kTargetCapacity);

    if (!mapped || IsPremapNeeded2(block_name.c_str(), model, config.c_str()) != 0) {
      char fallback[blockmap::kNameCapacity] = "";
      if (tlm_map_need_default_config2(block_name.c_str(), model, config.c_str(), fallback) == 1)
        config = fallback;
      if (project != nullptr) {
        const std::string project_name(blockmap::View(project->ProjectName()));
        const std::string scenario_name(blockmap::View(project->ScenarioName()));
        st_prop_Initialize_api_init(project->UserInstance(), project_name.c_str(),
                                    scenario_name.c_str());
        size_do_premap2(project_name.c_str(), scenario_name.c_str(), project->UserInstance(),
                        area_name.c_str(), block_name.c_str(), config.c_str(), 0);
        st_prop_terminate_init();
      }
    } else {
      // Components that already exist are not created again.
      tlm_map_trim_exist_map_list2(working.data(), names.data());
    }

    std::vector<char> trimmed(blockmap::kTrimmedCapacity, '\0');
    MapTrimPremappedTarget2(block_name.c_str(), working.data(), trimmed.data());
    blockmap::CopyListBounded(targets, blockmap::kTargetCapacity, trimmed.data());
    return 1;
  });
}

// 1 when the block must be premapped again: the host counts it as a premap
// item and its configuration is empty, changed or never recorded, or its
// "update" slot says yes.
BLOCKMAP_C_API int IsPremapNeeded2(const char* block, const char* model,
                                   const char* configuration) {
  return blockmap::Guard(0, [&] {
    const std::string block_name(blockmap::View(block));
    if (CtvVRXLib::tlm_map_is_premap_item(block_name.c_str(), model == nullptr ? "" : model) == 0)
      return 0;

    // One character beyond the 255 a name may hold tells a recorded name
    // that is too long to compare from one that fits.
    char recorded[blockmap::kNameCapacity + 1] = "";
    char update[blockmap::kUpdateCapacity] = "";
    {
      const std::string object = "PREMAP#" + block_name + "-configure";
      blockmap::ScopedOpen open(blockmap::kPremapFile, blockmap::ScopedOpen::Mode::kRead);
      double number = 1.0;
      _tv_af3_9(blockmap::kPremapFile, object.c_str(), "configure", recorded, &number, 1);
      _tv_af3_9(blockmap::kPremapFile, object.c_str(), "update", update, &number, 1);
    }

    const std::string_view given = blockmap::View(configuration);
    const std::string_view was(recorded);
    if (given.empty()) return 1;
    if (blockmap::EqualsNoCase(update, "yes")) return 1;
    if (was.size() >= blockmap::kNameCapacity) return 1;
    return blockmap::EqualsNoCase(was, given) ? 0 : 1;
  });
}

// Runs the host's premap operation for one block. The area and the flag are
// accepted and not used.
BLOCKMAP_C_API void size_do_premap2(const char* project, const char* scenario,
                                    std::uint32_t user_instance, const char* /*area*/,
                                    const char* block, const char* configuration, int /*flag*/) {
  blockmap::GuardVoid([&] {
    const std::string project_name(blockmap::View(project));
    const std::string scenario_name(blockmap::View(scenario));
    CtvProject handle(user_instance, project_name.c_str(), scenario_name.c_str(), 0, nullptr,
                      nullptr, 0);
    if (!handle.IsValid()) return;
    CtvSimCase sim_case(user_instance, "proc", project_name.c_str(), scenario_name.c_str(), 0, 4);
    if (!sim_case.IsValid()) return;
    pxlhxst_premap(&handle, &sim_case, 0, block == nullptr ? "" : block,
                   configuration == nullptr ? "" : configuration);
  });
}

// The target list trimmed to the block's premap into `out` (6144
// characters): the entries of the premapped components in the order of the
// premap slots, then the entries that are no equipment of the
// configuration. 0 with `out` untouched when the block has no premap
// records.
BLOCKMAP_C_API int MapTrimPremappedTarget2(const char* block, const char* targets, char* out) {
  return blockmap::Guard(0, [&] {
    if (out == nullptr) return 0;
    const std::string block_name(blockmap::View(block));
    std::vector<std::string> slots;
    if (!blockmap::PremapSlotNames(block_name, &slots)) return 0;

    std::string working(blockmap::View(targets));
    std::string result;
    for (const std::string& slot : slots) {
      if (slot.empty()) continue;
      std::string match;
      if (blockmap::TakeMatchingComponent(working, slot, &match))
        blockmap::AppendItem(result, match);
    }

    if (!working.empty()) {
      // Equipment of the configuration that no premap slot matched goes.
      char rest[blockmap::kRestListCapacity] = "";
      map2_get_rest_config2(block_name.c_str(), rest);
      std::string defaults(rest);
      blockmap::PopFirstItem(defaults);
      std::vector<char> buf = blockmap::WritableCopy(working, blockmap::kTrimListCapacity);
      map2_trim_map_list_from_defaults2(buf.data(), defaults.c_str(), 0);
      working = buf.data();
    }
    if (!working.empty()) blockmap::AppendItem(result, working);

    blockmap::CopyListBounded(out, blockmap::kTrimmedCapacity, result);
    return 1;
  });
}

// Finds and removes from `list` the entry whose component name ends in a
// hyphen and `suffix`, and copies it to `out` (128 characters). 1 when
// found, else 0.
BLOCKMAP_C_API int size_get_matching_component2(char* list, const char* suffix, char* out) {
  return blockmap::Guard(0, [&] {
    if (list == nullptr) return 0;
    std::string entries(list);
    const std::size_t incoming = entries.size();
    std::string match;
    const bool found =
        blockmap::TakeMatchingComponent(entries, std::string(blockmap::View(suffix)), &match);
    // The list only loses entries, so it fits where it was.
    blockmap::CopyBounded(list, incoming + 1, entries);
    if (!found) return 0;
    blockmap::CopyBounded(out, blockmap::kEntryCapacity, match);
    return 1;
  });
}
