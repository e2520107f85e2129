// The session's calls into the other subsystems' C++ interfaces.
#include "session/module_calls.h"

#include "blockmap/text.h"
#include "deletion/deleting.h"
#include "host/services.h"
#include "proposals/proposal.h"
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

namespace {

blockmap::ProposalBlock ViewedBlock(const std::string& block, const std::string& model) {
  blockmap::ProposalBlock viewed{block, "", model, blockmap::SourceClassOf(block)};
  char display[512] = "";
  if (DisplayMapper::GetNodeData(block.c_str(), display) != 0) viewed.display_name = display;
  return viewed;
}

}  // namespace

Proposal ProposeTargets(CtvProject& project, const std::string& block, const std::string& model,
                        VRX_MAP_BASIS basis) {
  if (blockmap::g_proposal_sink != nullptr) {
    const blockmap::BlockProposal proposal = blockmap::ProposeBlock(
        &project, ViewedBlock(block, model), basis, blockmap::ProposalDetail::kFull);
    blockmap::g_proposal_sink->Proposed(proposal);
    return {proposal.configuration, blockmap::JoinList(proposal.targets)};
  }
  const blockmap::Proposal proposal = blockmap::ProposeTargets(&project, block, model, basis);
  return {proposal.configuration.value_or(""), proposal.targets.value_or("")};
}

void ReportHiddenBlock(const std::string& block, const std::string& model) {
  if (blockmap::g_proposal_sink == nullptr) return;
  blockmap::g_proposal_sink->Proposed(blockmap::HiddenBlockProposal(ViewedBlock(block, model)));
}

void ReportKeptMapping(const std::string& block, const std::string& model,
                       const std::string& configuration, const std::string& targets) {
  if (blockmap::g_proposal_sink == nullptr) return;
  blockmap::g_proposal_sink->Proposed(
      blockmap::LastMappingKept(ViewedBlock(block, model), VRX_MAP_BASIS_LAST_MAPPING,
                                configuration, targets, blockmap::ProposalDetail::kFull));
}

std::string EquipmentDisplay(CtvProject& project, const std::string& entry) {
  return blockmap::EquipmentDisplayOf(project, entry).value_or("");
}

}  // namespace blockmap::session
