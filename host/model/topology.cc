/*
 * Turns a block's port slots into one text, so that two states of its connections can be compared
 * as strings. BlockTopology reads the slots from the store and hands them to TopologySignature,
 * which normalizes, sorts and joins them.
 */
#include "topology.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/text.h"
#include "host_internal.h"

namespace host::internal {

std::string TopologySignature(const std::vector<rf::Slot>& slots) {
  const std::string_view prefix = kPortPrefix;
  std::vector<std::string> lines;
  for (const rf::Slot& slot : slots) {
    // "<=" also drops a slot named by the bare prefix, which has no port name.
    if (slot.name.size() <= prefix.size() ||
        !blockmap::EqualsNoCase(std::string_view(slot.name).substr(0, prefix.size()), prefix)) {
      continue;
    }
    std::vector<std::string> streams = slot.value.kind == rf::SlotKind::kList
                                           ? slot.value.items
                                           : blockmap::SplitList(slot.value.AsText());
    // Empty items go first, so a port listing only blanks counts as unconnected.
    streams.erase(std::remove(streams.begin(), streams.end(), std::string()), streams.end());
    if (streams.empty()) continue;
    for (std::string& stream : streams) stream = blockmap::ToUpperAscii(stream);
    // Sorting follows the upper-casing; otherwise "b, A" and "B, a" would end up in different
    // orders.
    std::sort(streams.begin(), streams.end());
    std::string line = blockmap::ToUpperAscii(slot.name.substr(prefix.size()));
    for (const std::string& stream : streams) line += '\t' + stream;
    lines.push_back(std::move(line));
  }
  std::sort(lines.begin(), lines.end());
  return blockmap::JoinList(lines);
}

std::string BlockTopology(const std::string& block) {
  if (block.empty()) return "";
  const auto slots = rf::ReadSlotsWithPrefix(kProcType, block, kPortPrefix);
  return slots ? TopologySignature(*slots) : std::string();
}

}  // namespace host::internal
