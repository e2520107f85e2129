// Configuration equipment lists: the target entries that a block's
// configuration adds to its targets, and the expansion of short entries
// into full target entries without those that already exist.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "configs/catalogue.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/records.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/records.h"

namespace blockmap {
namespace {

constexpr char kProc[] = "proc";
constexpr char kDefaultMappings[] = "Configurations Default Mapping";
constexpr std::size_t kModelField = 14;
constexpr std::size_t kNameCapacity = 256;
constexpr std::size_t kModelCapacity = 512;
// The lists of map2_get_rest_config2 and of map2_get_rest_config3.
constexpr std::size_t kRestListCapacity = 1024;
constexpr std::size_t kExpandListCapacity = 2048;
// The output of MapTargetFullNames2.
constexpr std::size_t kTargetListCapacity = 4096;

// Owns the two parallel pair lists of an object's slots.
class SlotPairs {
 public:
  SlotPairs(const std::string& type, const std::string& object) {
    if (lo_load_list2_all(type.c_str(), object.c_str(), &names_, &values_) == 0) Reset();
  }
  ~SlotPairs() { Reset(); }
  SlotPairs(const SlotPairs&) = delete;
  SlotPairs& operator=(const SlotPairs&) = delete;

  // The value of slot `name`; empty when absent.
  std::string Value(const std::string& name) const {
    if (names_ == nullptr || values_ == nullptr) return {};
    return std::string(View(list2_get_slot_value(names_, values_, name.c_str(), nullptr)));
  }

 private:
  void Reset() {
    if (names_ != nullptr) list2_delete(names_);
    if (values_ != nullptr) list2_delete(values_);
    names_ = values_ = nullptr;
  }

  TvList2* names_ = nullptr;
  TvList2* values_ = nullptr;
};

// The whole text of a slot, read through a handle so that a long list is
// never cut inside an item. Empty when absent.
std::string ReadWholeSlot(const std::string& type, const std::string& object, const char* slot) {
  CtvGenericObject handle(0, type.c_str(), object.c_str(), 0);
  if (!handle.IsValid()) return {};
  CtvString value;
  handle.GetValue(slot, value);
  return value.str();
}

// The block's simulator model from "proc".
std::string BlockModel(const std::string& block) {
  char model[kModelCapacity] = "";
  ScopedOpen proc(kProc, ScopedOpen::Mode::kUpdate);
  _tv_ld_10(kProc, block.c_str(), "ITEM MODEL", model, "");
  return model;
}

}  // namespace
}  // namespace blockmap

// `list` (1024 characters, in and out) becomes the block's premap
// configuration name followed by the target entries of the configuration's
// equipment that has a default model code and that the incoming list does
// not already hold. 0 with the list unchanged when the block has no premap
// configuration, else 1. Entries that do not fit whole are left out.
BLOCKMAP_C_API int map2_get_rest_config2(const char* block, char* list) {
  return blockmap::Guard(0, [&] {
    if (list == nullptr) return 0;
    const std::string incoming(list);
    const std::string block_name(blockmap::View(block));

    const std::string configuration = blockmap::ReadPremapConfiguration(block_name);
    if (configuration.empty()) return 0;
    const std::string model = blockmap::BlockModel(block_name);

    std::string result = configuration;
    const std::string catalogue = blockmap::CatalogueType();
    if (!catalogue.empty()) {
      blockmap::ScopedOpen open(catalogue.c_str(), blockmap::ScopedOpen::Mode::kRead);
      char mapping[blockmap::kNameCapacity] = "";
      _tv_ld_10(catalogue.c_str(), blockmap::kDefaultMappings, model.c_str(), mapping, "");
      const blockmap::SlotPairs codes(catalogue, mapping);
      std::string equipment = blockmap::ReadWholeSlot(catalogue, configuration, "Equipment");
      std::string displays =
          blockmap::ReadWholeSlot(catalogue, configuration, "Equipment Display Name");

      while (!equipment.empty()) {
        const std::string name = blockmap::PopFirstItem(equipment);
        const std::string display = blockmap::PopFirstItem(displays);
        const std::string code = codes.Value(name);
        if (code.empty()) continue;
        std::string entry = code;
        if (entry.size() < blockmap::kModelField) entry.resize(blockmap::kModelField, ' ');
        entry += display;
        result += '\n';
        result += entry;
      }
    }

    // Drop what the block already holds (name rule).
    std::vector<char> trimmed = blockmap::WritableCopy(result, blockmap::kExpandListCapacity);
    tlm_map_trim_default_map_list2(trimmed.data(), incoming.c_str());
    blockmap::CopyListBounded(list, blockmap::kRestListCapacity, trimmed.data());
    return 1;
  });
}

// `list` (2048 characters, in and out) of short target entries becomes the
// full target entries for the block, without those whose last name suffix
// is that of an item of `existing`. 1; entries that do not fit whole are
// left out.
BLOCKMAP_C_API int map2_get_rest_config3(const char* block, const char* existing, char* list) {
  return blockmap::Guard(0, [&] {
    if (list == nullptr) return 0;
    std::vector<char> models = blockmap::WritableCopy(list, blockmap::kExpandListCapacity);
    std::vector<char> targets(blockmap::kTargetListCapacity, '\0');
    if (MapTargetFullNames2(block == nullptr ? "" : block, models.data(), targets.data()) == 0)
      return 0;
    tlm_map_trim_exist_map_list2(targets.data(), existing == nullptr ? "" : existing);
    blockmap::CopyListBounded(list, blockmap::kExpandListCapacity, targets.data());
    return 1;
  });
}
