// Mapping records, the exported C functions: the current mapping of every
// block ("projmap"), its last saved mapping ("map"), and lookups between
// blocks, models and components. Each unpacks its arguments, calls the
// reading layer or the mapping writes, and copies the result out.
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/records.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"

using blockmap::Guard;
using blockmap::View;

// 1 when the block's mapped-names value is not empty, else 0.
BLOCKMAP_C_API int IsMapped2(const char* block) {
  return Guard(0, [&] {
    if (block == nullptr) return 0;
    return blockmap::CurrentMapping(block).names.empty() ? 0 : 1;
  });
}

// 1 and the mapped names in `out` (4096 characters, cut at an item
// boundary); 0 for a null key or an empty value (out untouched).
BLOCKMAP_C_API int GetMappedNames2(const char* block, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    const std::string names = blockmap::CurrentMapping(block).names;
    if (names.empty()) return 0;
    blockmap::CopyListBounded(out, blockmap::kNamesCap, names);
    return 1;
  });
}

// Appends a component name (or a text list of names) to the block's current
// mapping and, for a configuration block, records its configuration anew. 1.
BLOCKMAP_C_API int Update_Projmap(const char* block, const char* name) {
  return Guard(0, [&] {
    if (block == nullptr || name == nullptr) return 0;
    blockmap::AddToCurrentMapping(block, name);
    return 1;
  });
}

// Removes the block's current mapping: its names and its configuration. 1.
BLOCKMAP_C_API int Update_Projmap_after_DeleteAll(const char* block) {
  return Guard(0, [&] {
    if (block == nullptr) return 0;
    blockmap::RemoveCurrentMapping(block);
    return 1;
  });
}

// Saves the block's current mapping as its last mapping, creating the
// last-mapping objects of "map" when one of them is missing. 1.
BLOCKMAP_C_API int AfterMapSaveLastMapping2(const char* block, const char* model) {
  return Guard(0, [&] {
    if (block == nullptr) return 0;
    blockmap::SaveLastMapping(block, std::string(View(model)));
    return 1;
  });
}

// 1 when the block's premap configuration was written to slot `block` of
// (file, object); 0 for a model without configurations or when none is
// found (the slot then keeps its value).
BLOCKMAP_C_API int SaveMapConfiguration2(const char* file, const char* object, const char* block,
                                         const char* model) {
  return Guard(0, [&] {
    if (file == nullptr || object == nullptr || block == nullptr) return 0;
    return blockmap::SaveMapConfiguration(file, object, block, std::string(View(model))) ? 1 : 0;
  });
}

// 1 and the block's premap configuration in `out` (256 characters; possibly
// empty); 0 when the block is not a premap item (out untouched).
BLOCKMAP_C_API int tlm_map_get_mapped_config2(const char* block, const char* model, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    const auto configuration = blockmap::MappedConfiguration(block, std::string(View(model)));
    if (!configuration) return 0;
    blockmap::CopyBounded(out, blockmap::kConfigurationCap, *configuration);
    return 1;
  });
}

// The block's last mapping in `out` (2048 characters): its configuration
// first when one was recorded, then its names, cut at an item boundary.
// Nonzero when the block has a last-mapping slot; 0 (out untouched) for a
// null key or when "map" holds no last mapping.
BLOCKMAP_C_API int GetLastMappingMappedNames2(const char* block, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    const blockmap::LastMapping last = blockmap::LastMappingOf(block);
    if (!last.kept) return 0;
    // The configuration becomes the first item; no newline is left after it
    // when the names are empty.
    std::string text = last.configuration;
    if (!text.empty() && !last.names.empty()) text += '\n';
    text += last.names;
    blockmap::CopyListBounded(out, blockmap::kListCap, text);
    return last.found ? 1 : 0;
  });
}

// 1; the block's simulator model name ("ITEM MODEL" of its "proc" object)
// in `out` (512 characters), empty when it has none.
BLOCKMAP_C_API int GetSimModelName(const char* block, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    blockmap::CopyBounded(out, blockmap::kTextCap, blockmap::BlockModel(block));
    return 1;
  });
}

// The block key the component was mapped from (slot "Type" of its "proj"
// record) in `out` (4096 characters); nonzero when found.
BLOCKMAP_C_API int GetSimBlockName(const char* component, char* out) {
  return Guard(0, [&] {
    if (component == nullptr || out == nullptr) return 0;
    const auto block = blockmap::SimBlockOf(component);
    blockmap::CopyBounded(out, blockmap::kNamesCap,
                          blockmap::TextPrefixWithin(block.value_or(""), blockmap::kNamesCap));
    return block ? 1 : 0;
  });
}

// The display text of a target entry in `out` (512 characters): the
// component's display name without its leading model field, "_DO_NOT_MAP"
// for the reserved target; out untouched when the project handle is not
// valid or the component does not exist.
BLOCKMAP_C_API void GetEquipmentDisplay(CtvProject* project, const char* entry, char* out) {
  blockmap::GuardVoid([&] {
    if (project == nullptr || entry == nullptr || out == nullptr) return;
    const auto display = blockmap::EquipmentDisplayOf(*project, entry);
    if (display) blockmap::CopyBounded(out, blockmap::kTextCap, *display);
  });
}
