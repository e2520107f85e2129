// The session's calls into the other subsystems' C++ interfaces.
#include "session/module_calls.h"

#include "deletion/deleting.h"
#include "records/reading.h"
#include "targets/rules.h"

namespace blockmap::session {

std::string BlockModel(const std::string& block) { return blockmap::BlockModel(block); }

bool IsConfigModel(const std::string& model) { return blockmap::IsConfigModel(model); }

bool IsBlockMapped(const std::string& block) {
  return !blockmap::CurrentMapping(block).names.empty();
}

void DeleteBlockMappings(CtvProject& project, const std::string& block) {
  blockmap::DeleteBlockMappings(project, block);
}

void DeleteMappingsUnderPreviousNames(CtvProject& project, const std::vector<std::string>& blocks) {
  blockmap::DeleteMappingsUnderPreviousNames(project, blocks);
}

Proposal ProposeTargets(CtvProject& project, const std::string& block, const std::string& model,
                        VRX_MAP_BASIS basis) {
  const blockmap::Proposal proposal = blockmap::ProposeTargets(&project, block, model, basis);
  return {proposal.configuration.value_or(""), proposal.targets.value_or("")};
}

std::string EquipmentDisplay(CtvProject& project, const std::string& entry) {
  return blockmap::EquipmentDisplayOf(project, entry).value_or("");
}

}  // namespace blockmap::session
