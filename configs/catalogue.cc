// Configuration catalogue: which simulator models are configuration models
// and which default configuration a block must take.
#include "configs/catalogue.h"

#include <string>

#include "blockmap/bounded_copy.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/records.h"
#include "host/services.h"
#include "records/load_guard.h"

namespace blockmap {

namespace {

constexpr char kConfigurations[] = "Configurations";
constexpr char kPremapFile[] = "vrxproc";
// The catalogue path buffer holds 256 characters.
constexpr std::size_t kPathCapacity = 256;
constexpr std::size_t kNameCapacity = 256;

}  // namespace

std::string CatalogueType() {
  char dir[512] = "";
  if (VRXRegGetInstallDir("SystemCacheDir", dir, sizeof dir) == 0 || dir[0] == '\0') return {};
  std::string path = std::string(dir) + "\\MAP_CFG";
  if (path.size() >= kPathCapacity) return {};
  return path;
}

std::string ReadPremapConfiguration(const std::string& block) {
  const std::string object = "PREMAP#" + block + "-configure";
  char configuration[kNameCapacity] = "";
  double number = 1.0;
  ScopedOpen premap(kPremapFile, ScopedOpen::Mode::kRead);
  _tv_af3_9(kPremapFile, object.c_str(), "configure", configuration, &number, 1);
  return configuration;
}

}  // namespace blockmap

// 1 when the catalogue's "Configurations" object has a non-empty value for
// the model, else 0.
BLOCKMAP_C_API int IsConfigModel2(const char* model) {
  return blockmap::Guard(0, [&] {
    if (model == nullptr || model[0] == '\0') return 0;
    const std::string catalogue = blockmap::CatalogueType();
    if (catalogue.empty()) return 0;
    char configurations[4096] = "";
    {
      blockmap::ScopedLoad load(catalogue.c_str(), blockmap::ScopedLoad::Mode::kRead);
      _tv_ld_10(catalogue.c_str(), blockmap::kConfigurations, model, configurations, "");
    }
    return configurations[0] != '\0' ? 1 : 0;
  });
}

// 1 with the model's first configuration in `out` (256 characters) when the
// model offers configurations and `configuration` is not one of them; else
// 0 with `out` untouched. The block is not used.
BLOCKMAP_C_API int tlm_map_need_default_config2(const char* /*block*/, const char* model,
                                                const char* configuration, char* out) {
  return blockmap::Guard(0, [&] {
    if (model == nullptr || model[0] == '\0' || out == nullptr) return 0;
    const std::string catalogue = blockmap::CatalogueType();
    if (catalogue.empty()) return 0;
    char configurations[blockmap::kNameCapacity] = "";
    {
      // Opened for reading: the catalogue is read-only, and opening a
      // missing one for update would create an empty file in its place.
      blockmap::ScopedOpen open(catalogue.c_str(), blockmap::ScopedOpen::Mode::kRead);
      double number = 1.0;
      _tv_af3_9(catalogue.c_str(), blockmap::kConfigurations, model, configurations, &number, 1);
    }
    if (configurations[0] == '\0') return 0;
    if (_tv_af3_33(configurations, configuration == nullptr ? "" : configuration) != 0) return 0;
    char first[blockmap::kNameCapacity] = "";
    _tv_af3_25(configurations, first);
    blockmap::CopyBounded(out, blockmap::kNameCapacity, first);
    return 1;
  });
}
