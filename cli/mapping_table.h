// A workspace's mapping as the reporting commands read it (show, export,
// draw): per block, its configuration and the components it was mapped to.
#ifndef BLOCKMAP_CLI_MAPPING_TABLE_H_
#define BLOCKMAP_CLI_MAPPING_TABLE_H_

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "cli/case_blocks.h"
#include "cli/workspace.h"
#include "host/sizing.h"

class CtvProject;

namespace blockmap_cli {

struct ComponentRow {
  std::string name;
  std::string model;         // equipment-model code
  std::string display_name;  // the component's "Display Name"
  std::string display;       // the display text shown for it (no model-field prefix)
  host::ComponentEstimate estimate;  // what sizing and evaluation left on it
};

struct BlockRow {
  const CaseBlock* block = nullptr;
  std::string configuration;
  std::vector<ComponentRow> components;
  // "mapped", or why the block has no components: the status of its
  // proposal ("pipework", "unsupported model", "marked not to map",
  // "hierarchy", "nothing proposed", "proposed"), with the proposal's
  // one-line reason.
  std::string status;
  std::string reason;
};

// Why `block`, which has no components, has none: the status and reason of
// the proposal model for it as it stands (a hierarchy block, one hidden
// from mapping or committed as "do not map", else its proposal under
// `basis`, a VRX_MAP_BASIS value). A block that would get equipment but
// has none is "proposed", with the reason that it is not mapped yet or was
// committed without equipment.
std::pair<std::string, std::string> UnmappedStatus(CtvProject& project, const CaseBlock& block,
                                                   int basis);

// True when any component was sized or evaluated: the reports then show
// their size and cost columns.
bool HasEstimates(const std::vector<BlockRow>& rows);

// The mapping of every block of `blocks`, in the case's order.
std::vector<BlockRow> ReadMapping(const CaseBlocks& blocks, CtvProject& project);

// A workspace's blocks and their mapping, as the reports read them. The
// rows point into `blocks`: move it, never copy it.
struct WorkspaceMapping {
  Workspace ws;
  CaseBlocks blocks;
  std::vector<BlockRow> rows;
};

// Opens the workspace in `dir` and reads its mapping. Throws CommandError.
WorkspaceMapping ReadWorkspaceMapping(const std::string& dir);

// Opens the workspace's project. Throws CommandError when it does not open.
void CheckProject(const CtvProject& project, const Workspace& ws);

// The JSON of one component and one block, as `show --json` prints them.
nlohmann::json ComponentJson(const ComponentRow& c);
nlohmann::json BlockJson(const BlockRow& row);
// The size and cost of a component as JSON ({} members left out when it was
// never sized or evaluated), and the totals over evaluated components.
void AddEstimateJson(const host::ComponentEstimate& e, nlohmann::json* component);
nlohmann::json TotalsJson(const host::CostTotals& totals);
// The label every figure carries: "study-grade (...), USD of 2019 (CEPCI 607.5)".
std::string CostLabel(const host::CostTotals& totals);
// The document head naming the workspace, project and scenario.
nlohmann::json WorkspaceJson(const Workspace& ws);

// JSON text of `j`. Names come from the case and may hold any bytes: what
// is not valid UTF-8 is replaced rather than failing.
std::string DumpJson(const nlohmann::json& j);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_MAPPING_TABLE_H_
