// The session's calls into the other subsystems, made through their
// functions with the buffer capacities those functions write.
#include "session/module_calls.h"

#include "blockmap/configs.h"
#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "session/vocabulary.h"

namespace blockmap::session {

std::string BlockModel(const std::string& block) {
  char model[kModelNameCap] = "";
  GetSimModelName(block.c_str(), model);
  return model;
}

bool IsConfigModel(const std::string& model) { return IsConfigModel2(model.c_str()) != 0; }

bool IsBlockMapped(const std::string& block) { return IsMapped2(block.c_str()) != 0; }

void DeleteBlockMappings(CtvProject& project, const std::string& block) {
  std::string kind = kProjectKind;  // the deletion takes a writable text
  DeleteAllMappings_for_SimBlock(&project, block.c_str(), "", kind.data());
}

Proposal ProposeTargets(CtvProject& project, const std::string& block, const std::string& model,
                        VRX_MAP_BASIS basis) {
  char configuration[kNameCap] = "";
  char targets[kListCap] = "";
  MapGetTarget2(&project, block.c_str(), model.c_str(), configuration, targets, basis);
  return {configuration, targets};
}

std::string EquipmentDisplay(CtvProject& project, const std::string& entry) {
  char display[kLineCap] = "";
  GetEquipmentDisplay(&project, entry.c_str(), display);
  return display;
}

}  // namespace blockmap::session
