// The flowsheet drawing of `blockmap draw`, for the workbench too.
#ifndef BLOCKMAP_CLI_DRAW_H_
#define BLOCKMAP_CLI_DRAW_H_

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "cli/case_blocks.h"
#include "cli/mapping_table.h"
#include "cli/workspace.h"

namespace blockmap_cli {

// The DOT text of `blocks` (any subset of the case) with their mapping
// `rows` (parallel to `blocks`), laid out for a screen as `draw` lays it
// out. A block's node has the block's name as its id; streams to or from
// blocks outside the subset end at their names.
std::string FlowsheetDot(const Workspace& ws, const CaseBlocks& blocks,
                         const std::vector<BlockRow>& rows);

// The pairs of blocks (positions in `blocks`) that a stream joins, from the
// block it leaves to the block it enters.
std::vector<std::pair<std::size_t, std::size_t>> StreamLinks(const Workspace& ws,
                                                             const CaseBlocks& blocks);

// `dot_text` laid out by Graphviz's dot in `format` ("svg"). Throws
// CommandError when dot cannot be run or fails.
std::string RenderDot(const std::string& dot_text, const std::string& format);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_DRAW_H_
