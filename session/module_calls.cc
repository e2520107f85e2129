// The session's calls into the other subsystems' C++ interfaces.
#include "session/module_calls.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "blockmap/text.h"
#include "deletion/deleting.h"
#include "host/services.h"
#include "proposals/proposal.h"
#include "records/equipment.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "targets/rules.h"

namespace blockmap::session {

// Hands each request to the enclosing blockmap namespace and flattens the answer: an absent
// optional becomes "", and a mapping counts as present when its name list is not empty. No state
// is kept between calls.
std::string BlockModel(const std::string& block) { return blockmap::BlockModel(block); }

bool IsConfigModel(const std::string& model) { return blockmap::IsConfigModel(model); }

bool IsBlockMapped(const std::string& block) {
  return !blockmap::CurrentMapping(block).names.empty();
}

void DeleteBlockMappings(CtvProject& project, const std::string& block) {
  blockmap::DeleteBlockMappings(project, block);
}

std::optional<std::string> CatalogueSpelledTargets(const std::string& block,
                                                   const std::string& targets) {
  const EquipmentCatalogue& catalogue = Equipment();
  std::vector<std::string> entries = SplitList(targets);
  bool known = true;
  for (std::string& entry : entries) {
    if (entry.empty() || entry == kDoNotMap) continue;
    const std::string code = CodeOfEntry(entry);
    const EquipmentCode* found = catalogue.Find(code);
    if (found == nullptr) {
      std::string message = block + ": unknown equipment code \"" + code + "\"";
      const std::vector<std::string> nearest = catalogue.Nearest(code);
      for (std::size_t i = 0; i < nearest.size(); ++i) {
        message += (i == 0                    ? "; did you mean \""
                    : i + 1 == nearest.size() ? " or \""
                                              : ", \"") +
                   nearest[i] + "\"";
      }
      m_printf((message + (nearest.empty() ? "" : "?")).c_str());
      known = false;
      continue;
    }
    if (found->code == code) continue;
    // The catalogue's spelling replaces the entry's model field.
    std::string field = found->code;
    if (entry.size() > kModelField) field.resize(kModelField, ' ');
    entry.replace(0, std::min(entry.size(), kModelField), field);
  }
  if (!known) return std::nullopt;
  return JoinList(entries);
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
