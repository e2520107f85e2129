// The configuration subsystem's C++ interface: map-list trimming, the
// equipment lists of a configuration and the premap steps. The exported C
// functions of configs.h are wrappers over these; inside the module these
// are what is called. Lists are text lists, taken and returned whole.
#ifndef BLOCKMAP_CONFIGS_CONFIGURATIONS_H_
#define BLOCKMAP_CONFIGS_CONFIGURATIONS_H_

#include <cstdint>
#include <optional>
#include <string>

class CtvProject;

namespace blockmap {

// ---- Map-list trimming ------------------------------------------------------------

// How an entry's key is formed: the name rule (the text after the model
// field) or the suffix rule (the last name suffix).
enum class KeyRule { kSuffix = 0, kName = 1 };
inline KeyRule KeyRuleOf(int flag) { return flag == 1 ? KeyRule::kName : KeyRule::kSuffix; }

// `list` without the entries whose key is the last name suffix of an item
// of `existing`.
std::string TrimMapList(const std::string& list, const std::string& existing, KeyRule rule);
// `list` without empty entries and those whose key is the name part of an
// item of `defaults` longer than the model field.
std::string TrimMapListFromDefaults(const std::string& list, const std::string& defaults,
                                    KeyRule rule);

// ---- Configuration equipment lists ---------------------------------------------------

// The block's premap configuration followed by the target entries of the
// configuration's equipment that has a default model code, without those
// whose name `incoming` already holds; as far as a 1024-character list
// holds it. Nullopt when the block has no premap configuration.
std::optional<std::string> RestConfiguration(const std::string& block, const std::string& incoming);
// The short entries of `list` as full target entries for the block, without
// those whose last name suffix is that of an item of `existing`; as far as
// a 2048-character list holds it.
std::string ExpandRestConfiguration(const std::string& block, const std::string& existing,
                                    const std::string& list);

// ---- Premapping ------------------------------------------------------------------------

// Premaps a configuration block when needed and returns `targets` trimmed
// to what the premap produced, as far as a 4096-character list holds it;
// other blocks get `targets` back as it came.
std::string PremapTargets(CtvProject* project, const std::string& area, const std::string& block,
                          const std::string& configuration, const std::string& targets);
// True when the block must be premapped again.
bool IsPremapNeeded(const std::string& block, const std::string& model,
                    const std::string& configuration);
// Runs the host's premap operation for one block.
void RunPremap(const std::string& project, const std::string& scenario, std::uint32_t user_instance,
               const std::string& block, const std::string& configuration);
// The target list trimmed to the block's premap: the entries of the
// premapped components in premap-slot order, then those that are no
// equipment of the configuration. Nullopt when the block has no premap
// records.
std::optional<std::string> TrimPremappedTargets(const std::string& block,
                                                const std::string& targets);
// Takes from `list` the entry whose component name ends in "-<suffix>";
// false (list unchanged) when there is none.
bool TakeMatchingComponent(std::string& list, const std::string& suffix, std::string* match);

}  // namespace blockmap

#endif  // BLOCKMAP_CONFIGS_CONFIGURATIONS_H_
