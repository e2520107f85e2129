// Map-list trimming: removing from a list of target entries those whose
// component-name key occurs among the keys of a second list.
//
// Two rules form a key: the name rule (the text after the 14-character model
// field, or the whole entry when it is no longer than that) and the suffix
// rule (the entry's last name suffix, as the host gives it).
//
// Entries and keys are handled whole, whatever their length: an item longer
// than kMaxItem characters takes no part in matching (it cannot be held
// whole in the host's 128-character buffers), so such an entry always stays
// in the list, whole, and such an item of the second list removes nothing.
// Trimming only removes entries, so the result always fits in the space the
// incoming list took; it is written back within that space.
#include <cstddef>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/configs.h"
#include "blockmap/text.h"
#include "configs/configurations.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "records/decisions.h"
#include "records/vocabulary.h"

namespace blockmap {
namespace {

// Longest entry or key that takes part in matching.
constexpr std::size_t kMaxItem = kComponentCap - 1;

// Key by the name rule; empty for an over-long entry.
std::string NameKey(const std::string& entry) {
  if (entry.size() > kMaxItem) return std::string();
  return entry.size() <= kModelField ? entry : entry.substr(kModelField);
}

// Key by the suffix rule; empty for an over-long entry.
std::string SuffixKey(const std::string& entry) {
  if (entry.size() > kMaxItem) return std::string();
  char suffix[kComponentCap] = {};
  CtvVRXLib::tlm_map2_get_last_suffix(entry.c_str(), suffix);
  return std::string(suffix, BoundedLength(suffix, kComponentCap));
}

std::string EntryKey(const std::string& entry, KeyRule rule) {
  return rule == KeyRule::kName ? NameKey(entry) : SuffixKey(entry);
}

void ReportDropped(const std::string& entry, const std::string& key, const char* why) {
  ReportDecision([&] {
    return Decision{"trimming", "dropped", "the entry's key \"" + key + "\"",
                    std::string("dropped: ") + why, entry};
  });
}

// The items of a list as taking its first item until it is empty gives
// them: a newline at the very end closes the last item and opens none.
std::vector<std::string> PoppedItems(const std::string& list) {
  std::vector<std::string> items = SplitList(list);
  if (!items.empty() && items.back().empty()) items.pop_back();
  return items;
}

// Trims `list` in place: the result only loses entries, so it fits where
// the incoming text was.
template <typename Trim>
int TrimInPlace(char* list, const char* others, KeyRule rule, Trim trim) {
  if (list == nullptr) return 1;
  const std::string incoming(list);
  CopyBounded(list, incoming.size() + 1, trim(incoming, std::string(View(others)), rule));
  return 1;
}

}  // namespace

std::string TrimMapList(const std::string& list, const std::string& existing, KeyRule rule) {
  std::set<std::string> keys;
  for (const std::string& item : PoppedItems(existing)) {
    std::string key = SuffixKey(item);
    if (!key.empty()) keys.insert(std::move(key));
  }
  std::string result;
  for (const std::string& entry : PoppedItems(list)) {
    const std::string key = EntryKey(entry, rule);
    if (!key.empty() && keys.count(key) > 0) {
      ReportDropped(entry, key, "an existing component has it as its last suffix");
      continue;
    }
    AppendItem(result, entry);
  }
  return result;
}

std::string TrimMapListFromDefaults(const std::string& list, const std::string& defaults,
                                    KeyRule rule) {
  // Only items longer than the model field carry a name part.
  std::set<std::string> keys;
  for (const std::string& item : PoppedItems(defaults)) {
    if (item.size() <= kModelField) continue;
    std::string key = NameKey(item);
    if (!key.empty()) keys.insert(std::move(key));
  }
  std::string result;
  for (const std::string& entry : PoppedItems(list)) {
    if (entry.empty()) continue;
    const std::string key = EntryKey(entry, rule);
    if (!key.empty() && keys.count(key) > 0) {
      ReportDropped(entry, key,
                    "equipment of the configuration that no premapped component matched");
      continue;
    }
    AppendItem(result, entry);
  }
  return result;
}

}  // namespace blockmap

BLOCKMAP_C_API int map2_trim_map_list2(char* list, const char* existing, int flag) {
  return blockmap::Guard(1, [&] {
    return blockmap::TrimInPlace(list, existing, blockmap::KeyRuleOf(flag), blockmap::TrimMapList);
  });
}

BLOCKMAP_C_API int tlm_map_trim_default_map_list2(char* list, const char* existing) {
  return blockmap::Guard(1, [&] {
    return blockmap::TrimInPlace(list, existing, blockmap::KeyRule::kName, blockmap::TrimMapList);
  });
}

BLOCKMAP_C_API int tlm_map_trim_exist_map_list2(char* list, const char* existing) {
  return blockmap::Guard(1, [&] {
    return blockmap::TrimInPlace(list, existing, blockmap::KeyRule::kSuffix, blockmap::TrimMapList);
  });
}

BLOCKMAP_C_API int map2_trim_map_list_from_defaults2(char* list, const char* defaults, int flag) {
  return blockmap::Guard(1, [&] {
    return blockmap::TrimInPlace(list, defaults, blockmap::KeyRuleOf(flag),
                                 blockmap::TrimMapListFromDefaults);
  });
}
