// Target selection by map basis: what a block is proposed to be mapped to,
// from the default rules, the default rules refined by simulator data, or
// the block's last mapping.
#include <string>
#include <string_view>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "configs/configs.h"
#include "exports/boundary.h"
#include "host/records.h"
#include "records/records.h"
#include "targets/block_data.h"
#include "targets/targets.h"
#include "targets/turbine.h"

namespace blockmap {
namespace {

constexpr std::size_t kConfigurationCap = 256;
constexpr std::size_t kTargetListCap = 2048;
constexpr std::size_t kModelListCap = 2048;
// What MapTargetFullNames2 may append to.
constexpr std::size_t kNamedListCap = 4096;

int DefaultTargets(const std::string& block, const std::string& model, char* configuration,
                   char* targets) {
  char default_configuration[512] = "";
  char model_list[kModelListCap] = "";
  char named[kNamedListCap] = "";
  int result = 0;
  if (MapGetDefaultModels2(block.c_str(), model.c_str(), default_configuration, model_list) != 0) {
    result = MapTargetFullNames2(block.c_str(), model_list, named);
  }
  CopyListBounded(configuration, kConfigurationCap, default_configuration);
  CopyListBounded(targets, kTargetListCap, named);
  return result;
}

int SimDataTargets(const std::string& block, const std::string& model, char* configuration,
                   char* targets) {
  if (IsConfigModel2(model.c_str()) == 0) {
    char scratch_configuration[kConfigurationCap] = "";
    if (EqualsNoCase(model, "GASPRES") &&
        MapGetTurbineTarget2(block.c_str(), model.c_str(), scratch_configuration, targets) == 1) {
      return 1;
    }
    return DefaultTargets(block, model, scratch_configuration, targets);
  }

  char default_configuration[kConfigurationCap] = "";
  char model_list[kModelListCap] = "";
  MapGetDefaultModels2(block.c_str(), model.c_str(), default_configuration, model_list);
  if (model_list[0] == '\0') {
    CopyListBounded(configuration, kConfigurationCap, default_configuration);
    CopyBounded(targets, kTargetListCap, "");
    return 0;
  }

  const std::string unadjusted(model_list);
  map2_modify_tw_sel_map_list2(block.c_str(), model_list);
  std::string result_list = unadjusted;
  if (_tv_af3_22(model_list) != 0) {
    char named[kNamedListCap] = "";
    MapTargetFullNames2(block.c_str(), model_list, named);
    result_list = named;
  }
  CopyListBounded(configuration, kConfigurationCap, default_configuration);
  CopyListBounded(targets, kTargetListCap, result_list);
  return 1;
}

int LastMappingTargets(const std::string& block, const std::string& model, char* configuration,
                       char* targets) {
  char recorded[2048] = "";
  const int found = GetLastMappingMappedNames2(block.c_str(), recorded);
  std::string_view entries(recorded);
  std::string last_configuration;
  if (found != 0 && !entries.empty() && IsConfigModel2(model.c_str()) != 0) {
    // The first item is the recorded configuration only when it is one the
    // catalogue offers for the model; a last mapping saved without a
    // configuration starts with a target entry, which must stay a target.
    const std::string first(entries.substr(0, entries.find('\n')));
    char default_configuration[kConfigurationCap] = "";
    if (tlm_map_need_default_config2(block.c_str(), model.c_str(), first.c_str(),
                                     default_configuration) == 0) {
      last_configuration = first;
      entries =
          first.size() < entries.size() ? entries.substr(first.size() + 1) : std::string_view();
    }
  }
  CopyListBounded(configuration, kConfigurationCap, last_configuration);
  CopyListBounded(targets, kTargetListCap, entries);
  return 1;
}

}  // namespace
}  // namespace blockmap

int MapGetTarget2(CtvProject* project, const char* block, const char* model, char* configuration,
                  char* targets, int basis) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    // Copies, so that outputs may share storage with the inputs.
    const std::string model_name(View(model));
    const std::string block_name(View(block));
    switch (basis) {
      case VRX_MAP_BASIS_SIM_DATA:
        return SimDataTargets(block_name, model_name, configuration, targets);
      case VRX_MAP_BASIS_SELECTION:
        return MapGetTargetSelection3(project, block_name.c_str(), model_name.c_str(),
                                      configuration, targets);
      case VRX_MAP_BASIS_LAST_SESSION:
        return 1;
      case VRX_MAP_BASIS_DEFAULT:
        return DefaultTargets(block_name, model_name, configuration, targets);
      case VRX_MAP_BASIS_LAST_MAPPING:
        return LastMappingTargets(block_name, model_name, configuration, targets);
      default:
        return 1;
    }
  });
}

int MapGetTargetDefault2(const char* block, const char* model, char* configuration, char* targets) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    return DefaultTargets(std::string(View(block)), std::string(View(model)), configuration,
                          targets);
  });
}

int MapGetTargetSimData2(const char* block, const char* model, char* configuration, char* targets) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    return SimDataTargets(std::string(View(block)), std::string(View(model)), configuration,
                          targets);
  });
}

int MapGetTargetLastMapping2(const char* block, const char* model, char* configuration,
                             char* targets) {
  using namespace blockmap;
  return Guard(0, [&] {
    if (View(model).empty()) return 0;
    return LastMappingTargets(std::string(View(block)), std::string(View(model)), configuration,
                              targets);
  });
}

// Automatic selection proposes nothing of its own: the outputs stay as the
// caller gave them.
int MapGetTargetSelection3(CtvProject* /*project*/, const char* /*block*/, const char* /*model*/,
                           char* /*configuration*/, char* /*targets*/) {
  return blockmap::Guard(1, [] { return 1; });
}

int MapGetTargetSelection2(const char* /*block*/, const char* /*model*/, char* /*configuration*/,
                           char* /*targets*/) {
  return blockmap::Guard(1, [] { return 1; });
}
