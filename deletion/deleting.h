// Deletion's C++ interface for the other subsystems: a block's mappings, or
// a list of blocks' mappings, deleted with the project components made
// from them. The exported functions of deletion.h are wrappers over these.
#ifndef BLOCKMAP_DELETION_DELETING_H_
#define BLOCKMAP_DELETION_DELETING_H_

#include <string>
#include <vector>

class CtvProject;
class CStrList;

namespace blockmap {

// Deletes every component mapped from the block with its sized-equipment
// entry. 1 when the components were processed; 0 (and the host's message
// "Could not delete mappings succesfully.") when the block is not mapped.
int DeleteBlockMappings(CtvProject& project, const std::string& block);

// Deletes the mappings of the listed blocks, the members of a hierarchy
// block before the hierarchy block itself.
void DeleteListMappings(CtvProject& project, const CStrList& blocks);

// Deletes, with their components, the mappings recorded under a name that
// "proc" no longer holds whose first component now belongs to one of
// `blocks` (a block that a reload renamed keeps its mapping under its
// previous name): mapping those blocks replaces these mappings as well, so
// none is left behind. Returns the names whose mappings were deleted.
std::vector<std::string> DeleteMappingsUnderPreviousNames(CtvProject& project,
                                                          const std::vector<std::string>& blocks);

}  // namespace blockmap

#endif  // BLOCKMAP_DELETION_DELETING_H_
