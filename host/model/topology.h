// A block's topology as the host compares it across reloads: which streams
// are connected at which port. Internal to libblockmap_host.
#ifndef BLOCKMAP_HOST_TOPOLOGY_H_
#define BLOCKMAP_HOST_TOPOLOGY_H_

#include <string>
#include <vector>

#include "store/record_file.h"

namespace host::internal {

// The topology of a block object's slots: one line per port that connects
// at least one stream, "PORT\tSTREAM\tSTREAM...", ports and streams upper-
// cased (names match without regard to letter case) and sorted, so that the
// order in which a case lists them does not count. Empty for no ports.
std::string TopologySignature(const std::vector<rf::Slot>& slots);

// The topology of the block `block` of "proc" as it is now ("" when the
// block is missing or has no ports).
std::string BlockTopology(const std::string& block);

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_TOPOLOGY_H_
