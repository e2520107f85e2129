// What the session asks of the other subsystems, in one place, over their
// C++ interfaces (records/reading.h, targets/rules.h, deletion/deleting.h):
// a block's model and mapping state, configuration models, proposals by
// map basis, component display texts and the deletion of a block's
// mappings.
#ifndef BLOCKMAP_SESSION_MODULE_CALLS_H_
#define BLOCKMAP_SESSION_MODULE_CALLS_H_

#include <optional>
#include <string>
#include <vector>

#include "blockmap/targets.h"

class CtvProject;

namespace blockmap::session {

// The block's simulator model ("" when it has none).
std::string BlockModel(const std::string& block);
// True when the catalogue offers configurations for the model.
bool IsConfigModel(const std::string& model);
// True when the block has a current mapping.
bool IsBlockMapped(const std::string& block);
// Deletes every mapping of a mapped block with its project components (an
// unmapped block gets the host's message that its mappings could not be
// deleted).
void DeleteBlockMappings(CtvProject& project, const std::string& block);
// The target list with each entry's equipment code in the catalogue's
// spelling; nullopt, after the host's message naming the block, each
// unknown code and the nearest known ones, when a code is not in the
// catalogue. "_DO_NOT_MAP" and empty items stay as they are.
std::optional<std::string> CatalogueSpelledTargets(const std::string& block,
                                                   const std::string& targets);
// Deletes the mappings a reload left under the previous names of `blocks`
// (renamed blocks), which mapping those blocks replaces.
void DeleteMappingsUnderPreviousNames(CtvProject& project, const std::vector<std::string>& blocks);

// A block's proposed configuration and target list ("" for what the basis
// leaves unproposed).
struct Proposal {
  std::string configuration;
  std::string targets;
};
// When a proposal sink is installed (proposals/proposal.h), the whole
// proposal is made and reported to it.
Proposal ProposeTargets(CtvProject& project, const std::string& block, const std::string& model,
                        VRX_MAP_BASIS basis);
// Reports to an installed proposal sink a block the run leaves unmapped
// because it is hidden, and a block whose last mapping the run keeps.
void ReportHiddenBlock(const std::string& block, const std::string& model);
void ReportKeptMapping(const std::string& block, const std::string& model,
                       const std::string& configuration, const std::string& targets);

// The display text of a target entry: the component's display name,
// "_DO_NOT_MAP" for that entry, or "" when the component does not exist.
std::string EquipmentDisplay(CtvProject& project, const std::string& entry);

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_MODULE_CALLS_H_
