// Preparing a run's block list and its blocks' texts: the selected-items
// substitution, the display names of target entries and the area
// designation of a block.
#ifndef BLOCKMAP_SESSION_GATHERING_H_
#define BLOCKMAP_SESSION_GATHERING_H_

#include <cstdint>
#include <string>

#include "host/lists.h"

namespace blockmap::session {

// Replaces each block of `blocks` that the simulation substitutes by its
// substitutes, in order. 1 when at least one block was substituted, else 0
// (the list unchanged).
int SubstituteSelectedBlocks(std::uint32_t user_instance, CStrList& blocks);

// The area designation of the block's components: "__AREA__", the name of
// the flowsheet that holds the block ("Miscellaneous Flowsheet Area" for
// the top-level flowsheet) and one blank, into `area`. 1; 0 with `area`
// untouched when the block has no parent flowsheet.
// The display names of the block's target entries, one line per entry (see
// GetTargetDisplay); "" when the block or the targets are empty.
std::string TargetDisplays(const std::string& block, const std::string& targets);

int GetBlockFlowsheetArea(std::uint32_t user_instance, const char* project, const char* scenario,
                          const char* block, std::string& area);

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_GATHERING_H_
