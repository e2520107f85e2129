// Configuration catalogue, the exported C functions: which simulator models
// are configuration models and which default configuration a block must
// take. The catalogue is read through the reading layer.
#include <string>

#include "blockmap/bounded_copy.h"
#include "blockmap/configs.h"
#include "exports/boundary.h"
#include "records/reading.h"
#include "records/vocabulary.h"

// 1 when the catalogue's "Configurations" object has a non-empty value for
// the model, else 0.
BLOCKMAP_C_API int IsConfigModel2(const char* model) {
  return blockmap::Guard(
      0, [&] { return blockmap::IsConfigModel(std::string(blockmap::View(model))) ? 1 : 0; });
}

// 1 with the model's first configuration in `out` (256 characters) when the
// model offers configurations and `configuration` is not one of them; else
// 0 with `out` untouched. The block is not used.
BLOCKMAP_C_API int tlm_map_need_default_config2(const char* /*block*/, const char* model,
                                                const char* configuration, char* out) {
  return blockmap::Guard(0, [&] {
    if (out == nullptr) return 0;
    const auto fallback = blockmap::DefaultConfigurationFor(
        std::string(blockmap::View(model)), std::string(blockmap::View(configuration)));
    if (!fallback) return 0;
    blockmap::CopyBounded(out, blockmap::kConfigurationCap, *fallback);
    return 1;
  });
}
