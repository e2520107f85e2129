// Mapping records: the current mapping of every block ("projmap"), its last
// saved mapping ("map"), and lookups between blocks, models and components.
#include <cstring>
#include <string>
#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "configs/catalogue.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/records.h"

namespace blockmap {

namespace {

constexpr char kProjmap[] = "projmap";
constexpr char kMap[] = "map";
constexpr char kProc[] = "proc";
constexpr char kProj[] = "proj";
constexpr char kMappedNames[] = "Mapped Names (Source-TALVEK)";
constexpr char kMappedConfigurations[] = "Mapped Configurations";
constexpr char kLastNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
constexpr char kLastConfigurations[] = "Last Mapping Mapped Configurations";
constexpr char kLastTargetAreas[] = "Last Mapping Mapped Target Areas";
constexpr char kDoNotMap[] = "_DO_NOT_MAP";

constexpr std::size_t kNamesCapacity = 4096;
constexpr std::size_t kLastMappingCapacity = 2048;
constexpr std::size_t kConfigurationCapacity = 512;
constexpr std::size_t kPremapConfigurationCapacity = 256;
constexpr std::size_t kModelCapacity = 512;
constexpr std::size_t kDisplayCapacity = 512;
constexpr int kModelField = 14;
constexpr int kEquipmentClass = 1705;

// The whole text of a slot, read through a handle so that long lists are
// never cut in the middle of an item. Empty when absent.
std::string ReadSlot(const char* type, const char* object, const char* slot, bool inherit = false) {
  CtvGenericObject handle(0, type, object, 0);
  if (!handle.IsValid()) return {};
  CtvString value;
  if (inherit) {
    handle.GetValueWithInheritance(slot, value);
  } else {
    handle.GetValue(slot, value);
  }
  return value.str();
}

// The block's current mapped names, read under a load for reading.
std::string ReadMappedNames(const char* block) {
  ScopedLoad load(kProjmap, ScopedLoad::Mode::kRead);
  return ReadSlot(kProjmap, kMappedNames, block);
}

}  // namespace

}  // namespace blockmap

using blockmap::Guard;
using blockmap::LoadIfNeeded;
using blockmap::ScopedLoad;

// 1 when the block's mapped-names value is not empty, else 0.
BLOCKMAP_C_API int IsMapped2(const char* block) {
  return Guard(0, [&] {
    if (block == nullptr) return 0;
    return blockmap::ReadMappedNames(block).empty() ? 0 : 1;
  });
}

// 1 and the mapped names in `out` (4096 characters, cut at an item
// boundary); 0 for a null key or an empty value (out untouched).
BLOCKMAP_C_API int GetMappedNames2(const char* block, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    const std::string names = blockmap::ReadMappedNames(block);
    if (names.empty()) return 0;
    blockmap::CopyListBounded(out, blockmap::kNamesCapacity, names);
    return 1;
  });
}

// Appends a component name (or a text list of names) to the block's current
// mapping and, for a configuration block, records its configuration anew. 1.
BLOCKMAP_C_API int Update_Projmap(const char* block, const char* name) {
  return Guard(0, [&] {
    if (block == nullptr || name == nullptr) return 0;
    LoadIfNeeded load(blockmap::kProjmap);
    _tv_ld_14(blockmap::kProjmap, blockmap::kMappedNames, block, name);
    char model[blockmap::kModelCapacity] = "";
    GetSimModelName(block, model);
    if (IsConfigModel2(model) != 0) {
      _tv_ld_24(blockmap::kProjmap, blockmap::kMappedConfigurations, block);
      SaveMapConfiguration2(blockmap::kProjmap, blockmap::kMappedConfigurations, block, model);
    }
    return 1;
  });
}

// Removes the block's current mapping: its names and its configuration. 1.
BLOCKMAP_C_API int Update_Projmap_after_DeleteAll(const char* block) {
  return Guard(0, [&] {
    if (block == nullptr) return 0;
    LoadIfNeeded load(blockmap::kProjmap);
    _tv_ld_24(blockmap::kProjmap, blockmap::kMappedNames, block);
    _tv_ld_24(blockmap::kProjmap, blockmap::kMappedConfigurations, block);
    return 1;
  });
}

// Saves the block's current mapping as its last mapping, creating the
// last-mapping objects of "map" when one of them is missing. 1.
BLOCKMAP_C_API int AfterMapSaveLastMapping2(const char* block, const char* model) {
  return Guard(0, [&] {
    if (block == nullptr) return 0;
    char names[blockmap::kNamesCapacity] = "";
    GetMappedNames2(block, names);

    ScopedLoad load(blockmap::kMap, ScopedLoad::Mode::kUpdate);
    const bool complete = _tv_ld_27(blockmap::kMap, blockmap::kLastNames) != 0 &&
                          _tv_ld_27(blockmap::kMap, blockmap::kLastConfigurations) != 0 &&
                          _tv_ld_27(blockmap::kMap, blockmap::kLastTargetAreas) != 0;
    if (!complete) {
      _tv_ld_20(blockmap::kMap, blockmap::kLastNames, "");
      _tv_ld_20(blockmap::kMap, blockmap::kLastConfigurations, "");
      _tv_ld_20(blockmap::kMap, blockmap::kLastTargetAreas, "");
      load.MarkRewritten();
    }
    _tv_ld_13(blockmap::kMap, blockmap::kLastNames, block, names);
    SaveMapConfiguration2(blockmap::kMap, blockmap::kLastConfigurations, block, model);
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
    if (IsConfigModel2(model) == 0) return 0;
    char configuration[blockmap::kConfigurationCapacity] = "";
    tlm_map_get_mapped_config2(block, model, configuration);
    if (configuration[0] == '\0') return 0;
    _tv_ld_13(file, object, block, configuration);
    return 1;
  });
}

// 1 and the block's premap configuration in `out` (256 characters; possibly
// empty); 0 when the block is not a premap item (out untouched).
BLOCKMAP_C_API int tlm_map_get_mapped_config2(const char* block, const char* model, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    if (CtvVRXLib::tlm_map_is_premap_item(block, model == nullptr ? "" : model) == 0) return 0;
    blockmap::CopyBounded(out, blockmap::kPremapConfigurationCapacity,
                          blockmap::ReadPremapConfiguration(block));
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
    {
      CtvGenericObject last(0, blockmap::kMap, blockmap::kLastNames, 0);
      if (last.Exists() == 0) return 0;
    }
    ScopedLoad load(blockmap::kMap, ScopedLoad::Mode::kRead);
    const std::string names =
        blockmap::ReadSlot(blockmap::kMap, blockmap::kLastNames, block, /*inherit=*/true);
    const int found = CtvGenericSlot(0, blockmap::kMap, blockmap::kLastNames, block).Exists();
    char configuration[blockmap::kConfigurationCapacity] = "";
    _tv_ld_10(blockmap::kMap, blockmap::kLastConfigurations, block, configuration, "");
    // The configuration becomes the first item; no newline is left after it
    // when the names are empty.
    std::string last = configuration;
    if (!last.empty() && !names.empty()) last += '\n';
    last += names;
    blockmap::CopyListBounded(out, blockmap::kLastMappingCapacity, last);
    return found;
  });
}

// 1; the block's simulator model name ("ITEM MODEL" of its "proc" object)
// in `out` (512 characters), empty when it has none.
BLOCKMAP_C_API int GetSimModelName(const char* block, char* out) {
  return Guard(0, [&] {
    if (block == nullptr || out == nullptr) return 0;
    LoadIfNeeded load(blockmap::kProc);
    _tv_ld_10(blockmap::kProc, block, "ITEM MODEL", out, "", blockmap::kModelCapacity);
    return 1;
  });
}

// The block key the component was mapped from (slot "Type" of its "proj"
// record) in `out` (4096 characters); nonzero when found.
BLOCKMAP_C_API int GetSimBlockName(const char* component, char* out) {
  return Guard(0, [&] {
    if (component == nullptr || out == nullptr) return 0;
    LoadIfNeeded load(blockmap::kProj);
    char block[blockmap::kNamesCapacity] = "";
    const int found = _tv_ld_10(blockmap::kProj, component, "Type", block, "");
    blockmap::CopyBounded(out, blockmap::kNamesCapacity, block);
    return found;
  });
}

// The display text of a target entry in `out` (512 characters): the
// component's display name without its leading model field, "_DO_NOT_MAP"
// for the reserved target; out untouched when the project handle is not
// valid or the component does not exist.
BLOCKMAP_C_API void GetEquipmentDisplay(CtvProject* project, const char* entry, char* out) {
  blockmap::GuardVoid([&] {
    if (project == nullptr || project->IsValid() == 0 || entry == nullptr || out == nullptr) {
      return;
    }
    if (std::strcmp(entry, blockmap::kDoNotMap) == 0) {
      blockmap::CopyBounded(out, blockmap::kDisplayCapacity, blockmap::kDoNotMap);
      return;
    }
    CtvProjectObject component(entry, blockmap::kEquipmentClass, project, 0);
    if (component.IsValid() == 0) return;
    char display[blockmap::kDisplayCapacity] = "";
    component.GetValue("Display Name", display);
    const char* model = component.Model();
    const std::string_view text(display);
    if (text.size() > static_cast<std::size_t>(blockmap::kModelField) && model != nullptr &&
        text.find(model) != std::string_view::npos) {
      blockmap::CopyBounded(out, blockmap::kDisplayCapacity, text.substr(blockmap::kModelField));
    } else {
      blockmap::CopyBounded(out, blockmap::kDisplayCapacity, text);
    }
  });
}
