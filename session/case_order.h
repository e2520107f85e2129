// The order in which a run's loops visit its blocks: the case's order (the
// order of the run's unit operations), not the table's key order. A case's
// unit-op keys are often GUIDs, so that key order scatters consecutive
// writes over every page of every record file; in the case's order the
// blocks' rows sit together, and a commit touches few pages.
#ifndef BLOCKMAP_SESSION_CASE_ORDER_H_
#define BLOCKMAP_SESSION_CASE_ORDER_H_

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/session.h"

namespace blockmap::session {

// The table's entries in the order of `blocks` (a block's first place
// counts); entries of blocks not among them follow, in key order.
inline std::vector<CtvMap::Table::value_type*> InCaseOrder(CtvMap::Table& table,
                                                           const std::vector<std::string>& blocks) {
  // Keyed by views of `blocks`' names, which outlive the map: no name is copied.
  std::unordered_map<std::string_view, std::size_t> place;
  place.reserve(blocks.size());
  for (std::size_t i = 0; i < blocks.size(); ++i) place.emplace(blocks[i], i);
  std::vector<std::pair<std::size_t, CtvMap::Table::value_type*>> ordered;
  ordered.reserve(table.size());
  std::size_t rest = blocks.size();
  for (auto& entry : table) {
    const auto it = entry.second ? place.find(View(entry.second->UnitOp())) : place.end();
    ordered.emplace_back(it != place.end() ? it->second : rest++, &entry);
  }
  std::stable_sort(ordered.begin(), ordered.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<CtvMap::Table::value_type*> out;
  out.reserve(ordered.size());
  for (const auto& [p, entry] : ordered) out.push_back(entry);
  return out;
}

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_CASE_ORDER_H_
