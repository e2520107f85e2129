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

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/services.h"

namespace blockmap {
namespace {

constexpr std::size_t kModelField = 14;
// Longest entry or key that takes part in matching.
constexpr std::size_t kMaxItem = 127;
// The host's last-suffix buffer.
constexpr std::size_t kSuffixCap = 128;

// Key by the name rule; empty for an over-long entry.
std::string NameKey(const std::string& entry) {
  if (entry.size() > kMaxItem) return std::string();
  return entry.size() <= kModelField ? entry : entry.substr(kModelField);
}

// Key by the suffix rule; empty for an over-long entry.
std::string SuffixKey(const std::string& entry) {
  if (entry.size() > kMaxItem) return std::string();
  char suffix[kSuffixCap] = {};
  CtvVRXLib::tlm_map2_get_last_suffix(entry.c_str(), suffix);
  return std::string(suffix, BoundedLength(suffix, kSuffixCap));
}

std::string EntryKey(const std::string& entry, int flag) {
  return flag == 1 ? NameKey(entry) : SuffixKey(entry);
}

// Writes the trimmed `result` back into `list`, whose incoming text took
// `incoming` characters.
void WriteBack(char* list, std::size_t incoming, const std::string& result) {
  CopyBounded(list, incoming + 1, result);
}

}  // namespace
}  // namespace blockmap

BLOCKMAP_C_API int map2_trim_map_list2(char* list, const char* existing, int flag) {
  return blockmap::Guard(1, [&] {
    if (list == nullptr) return 1;
    std::string entries(list);
    const std::size_t incoming = entries.size();
    std::string others(blockmap::View(existing));

    std::set<std::string> keys;
    while (!others.empty()) {
      const std::string item = blockmap::PopFirstItem(others);
      std::string key = blockmap::SuffixKey(item);
      if (!key.empty()) keys.insert(std::move(key));
    }

    std::string result;
    while (!entries.empty()) {
      const std::string entry = blockmap::PopFirstItem(entries);
      const std::string key = blockmap::EntryKey(entry, flag);
      if (!key.empty() && keys.count(key) > 0) continue;
      blockmap::AppendItem(result, entry);
    }
    blockmap::WriteBack(list, incoming, result);
    return 1;
  });
}

BLOCKMAP_C_API int tlm_map_trim_default_map_list2(char* list, const char* existing) {
  return map2_trim_map_list2(list, existing, 1);
}

BLOCKMAP_C_API int tlm_map_trim_exist_map_list2(char* list, const char* existing) {
  return map2_trim_map_list2(list, existing, 0);
}

BLOCKMAP_C_API int map2_trim_map_list_from_defaults2(char* list, const char* defaults, int flag) {
  return blockmap::Guard(1, [&] {
    if (list == nullptr) return 1;
    std::string entries(list);
    const std::size_t incoming = entries.size();
    std::string others(blockmap::View(defaults));

    // Only items longer than the model field carry a name part.
    std::set<std::string> keys;
    while (!others.empty()) {
      const std::string item = blockmap::PopFirstItem(others);
      if (item.size() <= blockmap::kModelField) continue;
      std::string key = blockmap::NameKey(item);
      if (!key.empty()) keys.insert(std::move(key));
    }

    std::string result;
    while (!entries.empty()) {
      const std::string entry = blockmap::PopFirstItem(entries);
      if (entry.empty()) continue;
      const std::string key = blockmap::EntryKey(entry, flag);
      if (!key.empty() && keys.count(key) > 0) continue;
      blockmap::AppendItem(result, entry);
    }
    blockmap::WriteBack(list, incoming, result);
    return 1;
  });
}
