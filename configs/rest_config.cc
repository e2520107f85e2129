// Configuration equipment lists: the target entries that a block's
// configuration adds to its targets, and the expansion of short entries
// into full target entries without those that already exist.
#include <optional>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/configs.h"
#include "blockmap/text.h"
#include "configs/configurations.h"
#include "exports/boundary.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"

namespace blockmap {

std::optional<std::string> RestConfiguration(const std::string& block,
                                             const std::string& incoming) {
  const std::string configuration = ReadPremapConfiguration(block);
  if (configuration.empty()) return std::nullopt;
  const std::string model = BlockModel(block);

  std::string result = configuration;
  const std::string catalogue = CatalogueType();
  if (!catalogue.empty()) {
    // The name of the model's code table, as a name buffer holds it.
    const std::string mapping(
        TextPrefixWithin(CatalogueEntryOf(model).default_mapping, kConfigurationCap));
    std::string equipment = ReadOnceSlot(catalogue, configuration, kEquipmentSlot).value_or("");
    std::string displays =
        ReadOnceSlot(catalogue, configuration, kEquipmentDisplaySlot).value_or("");
    while (!equipment.empty()) {
      const std::string name = PopFirstItem(equipment);
      const std::string display = PopFirstItem(displays);
      const std::string code =
          mapping.empty() ? std::string() : ReadOnceSlot(catalogue, mapping, name).value_or("");
      if (code.empty()) continue;
      std::string entry = code;
      if (entry.size() < kModelField) entry.resize(kModelField, ' ');
      entry += display;
      result += '\n';
      result += entry;
    }
  }
  // Without what the block already holds (name rule).
  return std::string(ListPrefixWithin(TrimMapList(result, incoming, KeyRule::kName), kRestListCap));
}

std::string ExpandRestConfiguration(const std::string& block, const std::string& existing,
                                    const std::string& list) {
  const std::string named(ListPrefixWithin(FullTargetNames(block, list), kNamesCap));
  return std::string(ListPrefixWithin(TrimMapList(named, existing, KeyRule::kSuffix), kListCap));
}

}  // namespace blockmap

// `list` (1024 characters, in and out) becomes the block's premap
// configuration name followed by the target entries of the configuration's
// equipment that has a default model code and that the incoming list does
// not already hold. 0 with the list unchanged when the block has no premap
// configuration, else 1. Entries that do not fit whole are left out.
BLOCKMAP_C_API int map2_get_rest_config2(const char* block, char* list) {
  return blockmap::Guard(0, [&] {
    if (list == nullptr) return 0;
    const auto rest = blockmap::RestConfiguration(std::string(blockmap::View(block)), list);
    if (!rest) return 0;
    blockmap::CopyListBounded(list, blockmap::kRestListCap, *rest);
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
    blockmap::CopyListBounded(
        list, blockmap::kListCap,
        blockmap::ExpandRestConfiguration(std::string(blockmap::View(block)),
                                          std::string(blockmap::View(existing)), list));
    return 1;
  });
}
