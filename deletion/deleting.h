// Deletion's C++ interface for the other subsystems: a block's mappings, or
// a list of blocks' mappings, deleted with the project components made
// from them. The exported functions of deletion.h are wrappers over these.
#ifndef BLOCKMAP_DELETION_DELETING_H_
#define BLOCKMAP_DELETION_DELETING_H_

#include <string>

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

}  // namespace blockmap

#endif  // BLOCKMAP_DELETION_DELETING_H_
