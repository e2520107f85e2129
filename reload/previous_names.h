// Reload reconciliation's C++ interface for the mapping run: the mappings
// that a reload left under a renamed block's previous name.
#ifndef BLOCKMAP_RELOAD_PREVIOUS_NAMES_H_
#define BLOCKMAP_RELOAD_PREVIOUS_NAMES_H_

#include <string>
#include <vector>

class CtvProject;

namespace blockmap::reload {

// Deletes, with their components, the mappings recorded under a name that
// "proc" no longer holds whose first component now belongs to one of
// `blocks` (a block that a reload renamed keeps its mapping under its
// previous name): mapping those blocks replaces these mappings as well, so
// none is left behind. Returns the names whose mappings were deleted.
std::vector<std::string> DeleteMappingsUnderPreviousNames(CtvProject& project,
                                                          const std::vector<std::string>& blocks);

// GetCurrentSimblockName: the component's current block replaces `block`
// (512 characters) when it differs; 1 when the component has one.
int CurrentBlockName(CtvProject* project, char* block, const char* component);

}  // namespace blockmap::reload

#endif  // BLOCKMAP_RELOAD_PREVIOUS_NAMES_H_
