// Premapping: deciding whether a configuration block must be premapped
// (again), running the host's premap operation, and cutting the block's
// target list down to what the premap produced.
//
// An entry longer than kMaxEntry characters never matches a premap slot: it
// could not be handed back whole in the 128-character entry buffer. It stays
// whole in the list and is treated like any other unmatched entry.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/configs.h"
#include "blockmap/text.h"
#include "configs/configurations.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/simcase.h"
#include "records/decisions.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"

namespace blockmap {
namespace {

constexpr std::size_t kMaxEntry = kComponentCap - 1;
constexpr std::size_t kUpdateCap = 64;

// The slot names of the block's "PREMAP#<block>" object, in slot order;
// false when the object is absent or its slots cannot be loaded.
bool PremapSlotNames(const std::string& block, std::vector<std::string>* names) {
  const std::string object = kPremapPrefix + block;
  ScopedLoad load(kPremapFile, ScopedLoad::Mode::kUpdate);
  if (_tv_ld_27(kPremapFile, object.c_str()) == 0) return false;
  const auto slots = ReadObjectSlots(kPremapFile, object);
  if (!slots) return false;
  for (const SlotText& slot : *slots) names->push_back(slot.name);
  return true;
}

}  // namespace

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

std::string PremapTargets(CtvProject* project, const std::string& area, const std::string& block,
                          const std::string& configuration, const std::string& targets) {
  (void)area;  // the host's premap takes no area
  const std::string model = BlockModel(block);
  if (!IsConfigModel(model)) {
    ReportDecision([&] {
      return Decision{"premap", "premap", "a configuration model",
                      "not a configuration model: no premap, targets unchanged", targets};
    });
    return targets;
  }

  // The mapped names as a names buffer holds them.
  const std::string names(ListPrefixWithin(CurrentMapping(block).names, kNamesCap));
  std::string working = targets;
  const bool premap = names.empty() || IsPremapNeeded(block, model, configuration);
  ReportDecision([&] {
    return Decision{"premap", "premap", "never mapped, or a new premap is needed",
                    names.empty() ? "never mapped: premapped"
                    : premap      ? "mapped, a new premap is needed: premapped"
                                  : "mapped, no new premap: entries of existing components dropped",
                    ""};
  });
  if (premap) {
    const std::string config =
        DefaultConfigurationFor(model, configuration).value_or(configuration);
    if (project != nullptr) {
      const std::string project_name(View(project->ProjectName()));
      const std::string scenario_name(View(project->ScenarioName()));
      st_prop_Initialize_api_init(project->UserInstance(), project_name.c_str(),
                                  scenario_name.c_str());
      RunPremap(project_name, scenario_name, project->UserInstance(), block, config);
      st_prop_terminate_init();
    }
  } else {
    // Components that already exist are not created again.
    working = TrimMapList(working, names, KeyRule::kSuffix);
  }
  // A block without premap records keeps no targets; the trimmed list is
  // cut as the 6144-character trim buffer and then the target list hold it.
  const std::string trimmed(
      ListPrefixWithin(TrimPremappedTargets(block, working).value_or(""), kLongListCap));
  return std::string(ListPrefixWithin(trimmed, kNamesCap));
}

bool IsPremapNeeded(const std::string& block, const std::string& model,
                    const std::string& configuration) {
  constexpr char kTest[] =
      "a premap item whose configuration is empty, changed or never recorded, or update yes";
  const auto decide = [&](const std::string& branch, bool needed) {
    ReportDecision([&] {
      return Decision{"premap", "new premap", kTest, branch, needed ? "yes" : "no"};
    });
    return needed;
  };
  if (CtvVRXLib::tlm_map_is_premap_item(block.c_str(), model.c_str()) == 0) {
    return decide("not a premap item", false);
  }

  // One character beyond the 255 a name may hold tells a recorded name
  // that is too long to compare from one that fits.
  char recorded[kConfigurationCap + 1] = "";
  char update[kUpdateCap] = "";
  {
    const std::string object = kPremapPrefix + block + kPremapConfigureSuffix;
    ScopedOpen open(kPremapFile, ScopedOpen::Mode::kRead);
    double number = 1.0;
    _tv_af3_9(kPremapFile, object.c_str(), kConfigureSlot, recorded, &number, 1);
    _tv_af3_9(kPremapFile, object.c_str(), kUpdateSlot, update, &number, 1);
  }

  const std::string_view was(recorded);
  if (configuration.empty()) return decide("no configuration given", true);
  if (EqualsNoCase(update, "yes")) return decide("update is \"" + std::string(update) + "\"", true);
  if (was.size() >= kConfigurationCap) return decide("recorded configuration too long", true);
  if (EqualsNoCase(was, configuration)) {
    return decide("recorded configuration \"" + std::string(was) + "\" is the given one", false);
  }
  return decide(
      "recorded configuration \"" + std::string(was) + "\" differs from \"" + configuration + "\"",
      true);
}

void RunPremap(const std::string& project, const std::string& scenario, std::uint32_t user_instance,
               const std::string& block, const std::string& configuration) {
  CtvProject handle(user_instance, project.c_str(), scenario.c_str(), 0, nullptr, nullptr, 0);
  if (!handle.IsValid()) return;
  CtvSimCase sim_case(user_instance, kProcFile, project.c_str(), scenario.c_str(), 0, 4);
  if (!sim_case.IsValid()) return;
  pxlhxst_premap(&handle, &sim_case, 0, block.c_str(), configuration.c_str());
}

std::optional<std::string> TrimPremappedTargets(const std::string& block,
                                                const std::string& targets) {
  const auto trim = [](const std::string& branch, const std::string& result) {
    ReportDecision([&] {
      return Decision{"premap", "trimming",
                      "entries of premapped components, then entries that are no equipment of "
                      "the configuration",
                      branch, result};
    });
  };
  std::vector<std::string> slots;
  if (!PremapSlotNames(block, &slots)) {
    trim(std::string("no premap records (\"") + kPremapPrefix + block + "\"): no targets", "");
    return std::nullopt;
  }

  std::string working = targets;
  std::string result;
  for (const std::string& slot : slots) {
    if (slot.empty()) continue;
    std::string match;
    if (TakeMatchingComponent(working, slot, &match)) {
      trim("kept: matches premapped component \"" + slot + "\"", match);
      AppendItem(result, match);
    } else {
      trim("premapped component \"" + slot + "\" has no entry", "");
    }
  }

  if (!working.empty()) {
    // Equipment of the configuration that no premap slot matched goes.
    std::string defaults = RestConfiguration(block, "").value_or("");
    PopFirstItem(defaults);
    working = TrimMapListFromDefaults(working, defaults, KeyRule::kSuffix);
  }
  if (!working.empty()) {
    trim("kept: no equipment of the configuration", working);
    AppendItem(result, working);
  }
  return result;
}

}  // namespace blockmap

// Premaps a configuration block when needed and trims `targets` (4096
// characters, in and out) to what the premap produced. Always 1.
BLOCKMAP_C_API int Map_PreMapCode2(CtvProject* project, const char* area, const char* block,
                                   const char* configuration, char* targets) {
  return blockmap::Guard(1, [&] {
    if (targets == nullptr) return 1;
    const std::string incoming(targets);
    const std::string premapped = blockmap::PremapTargets(
        project, std::string(blockmap::View(area)), std::string(blockmap::View(block)),
        std::string(blockmap::View(configuration)), incoming);
    if (premapped != incoming) blockmap::CopyListBounded(targets, blockmap::kNamesCap, premapped);
    return 1;
  });
}

// 1 when the block must be premapped again: the host counts it as a premap
// item and its configuration is empty, changed or never recorded, or its
// "update" slot says yes.
BLOCKMAP_C_API int IsPremapNeeded2(const char* block, const char* model,
                                   const char* configuration) {
  return blockmap::Guard(0, [&] {
    return blockmap::IsPremapNeeded(std::string(blockmap::View(block)),
                                    std::string(blockmap::View(model)),
                                    std::string(blockmap::View(configuration)))
               ? 1
               : 0;
  });
}

// Runs the host's premap operation for one block. The area and the flag are
// accepted and not used.
BLOCKMAP_C_API void size_do_premap2(const char* project, const char* scenario,
                                    std::uint32_t user_instance, const char* /*area*/,
                                    const char* block, const char* configuration, int /*flag*/) {
  blockmap::GuardVoid([&] {
    blockmap::RunPremap(std::string(blockmap::View(project)), std::string(blockmap::View(scenario)),
                        user_instance, std::string(blockmap::View(block)),
                        std::string(blockmap::View(configuration)));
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
    const auto trimmed = blockmap::TrimPremappedTargets(std::string(blockmap::View(block)),
                                                        std::string(blockmap::View(targets)));
    if (!trimmed) return 0;
    blockmap::CopyListBounded(out, blockmap::kLongListCap, *trimmed);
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
    blockmap::CopyBounded(out, blockmap::kComponentCap, match);
    return 1;
  });
}
