// Target entries, the exported C functions: naming the items of a model
// list into target entries, each a 14-character model field followed by the
// component name.
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/records.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "records/mapping.h"
#include "records/vocabulary.h"

// Names each item of the model list for the block and appends the entries
// to `target_list` (4096 characters). The model list is consumed; an empty
// item ends the naming. Always 1.
BLOCKMAP_C_API int MapTargetFullNames2(const char* block, char* model_list, char* target_list) {
  return blockmap::Guard(1, [&] {
    if (model_list == nullptr) return 1;
    const std::string entries =
        blockmap::FullTargetNames(std::string(blockmap::View(block)), model_list);
    model_list[0] = '\0';
    // Entries that no longer fit are dropped whole, never cut; the ones
    // after them are dropped too, so the list keeps its order.
    if (target_list != nullptr) {
      for (const std::string& entry : blockmap::SplitList(entries)) {
        if (!blockmap::AppendItemBounded(target_list, blockmap::kNamesCap, entry)) break;
      }
    }
    return 1;
  });
}

// One entry: `model` padded to 14 characters followed by `name`, into
// `entry` (512 characters). Returns `entry`.
BLOCKMAP_C_API char* cco_create_new_tv_name2(const char* name, const char* model, char* entry) {
  return blockmap::Guard(entry, [&] {
    if (entry == nullptr) return entry;
    blockmap::CopyBounded(entry, blockmap::kTextCap,
                          blockmap::TargetEntry(std::string(blockmap::View(name)),
                                                std::string(blockmap::View(model))));
    return entry;
  });
}
