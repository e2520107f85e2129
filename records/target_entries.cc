// Target entries: naming the items of a model list into target entries,
// each a 14-character model field followed by the component name.
#include <cstring>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/services.h"
#include "records/records.h"

namespace blockmap {

namespace {

constexpr int kModelField = 14;
// An entry and a component name are formed in 512 characters; the model
// code as passed takes at most 111 of them.
constexpr std::size_t kEntryCapacity = 512;
constexpr std::size_t kModelCapacity = 112;
constexpr std::size_t kTargetListCapacity = 4096;

// The component name of an item with a name suffix: "<block>-<suffix>".
std::string SuffixedName(const char* block, const char* suffix) {
  std::string name = std::string(block) + "-" + suffix;
  if (name.size() >= kEntryCapacity) name.resize(kEntryCapacity - 1);
  return name;
}

}  // namespace

}  // namespace blockmap

// Names each item of the model list for the block and appends the entries
// to `target_list` (4096 characters). The model list is consumed; an empty
// item ends the naming. Always 1.
BLOCKMAP_C_API int MapTargetFullNames2(const char* block, char* model_list, char* target_list) {
  return blockmap::Guard(1, [&] {
    if (model_list == nullptr) return 1;
    const char* block_name = block == nullptr ? "" : block;
    // The item buffer holds the whole list, so no item is ever cut.
    std::vector<char> item(std::strlen(model_list) + 1, '\0');
    bool room = target_list != nullptr;
    list_pop_first(model_list, item.data(), item.size());
    while (item[0] != '\0') {
      char entry[blockmap::kEntryCapacity] = "";
      if (std::strlen(item.data()) <= static_cast<std::size_t>(blockmap::kModelField)) {
        cco_create_new_tv_name2(block_name, item.data(), entry);
      } else {
        char code[blockmap::kModelField + 1] = "";
        blockmap::CopyBounded(code, sizeof code,
                              std::string_view(item.data(), blockmap::kModelField));
        text_remove_trailing_blanks(code);
        const std::string name =
            blockmap::SuffixedName(block_name, item.data() + blockmap::kModelField);
        cco_create_new_tv_name2(name.c_str(), code, entry);
      }
      // Entries that no longer fit are dropped whole, never cut; the ones
      // after them are dropped too, so the list keeps its order.
      if (room)
        room = blockmap::AppendItemBounded(target_list, blockmap::kTargetListCapacity, entry);
      list_pop_first(model_list, item.data(), item.size());
    }
    model_list[0] = '\0';
    return 1;
  });
}

// One entry: `model` padded to 14 characters followed by `name`, into
// `entry` (512 characters). Returns `entry`.
BLOCKMAP_C_API char* cco_create_new_tv_name2(const char* name, const char* model, char* entry) {
  return blockmap::Guard(entry, [&] {
    if (entry == nullptr) return entry;
    char field[blockmap::kModelCapacity] = "";
    text_pad_end(model == nullptr ? "" : model, field, ' ', blockmap::kModelField);
    std::string text = field;
    text += blockmap::View(name);
    blockmap::CopyBounded(entry, blockmap::kEntryCapacity, text);
    return entry;
  });
}
