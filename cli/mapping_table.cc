/*
 * Reads what each block of a case was mapped to out of the workspace's store and turns it into
 * rows, JSON and labels for the reports. ReadWorkspaceMapping opens and checks the workspace,
 * lists its blocks, opens the project and passes both to ReadMapping, which builds one row per
 * block. A block with components gets them from ReadComponent, and one without gets its status and
 * reason from UnmappedStatus. The JSON functions work only on rows and estimates already read,
 * apart from the cost label, which also consults the host's cost tables.
 */
#include "cli/mapping_table.h"

#include <algorithm>
#include <sstream>
#include <tuple>

#include "blockmap/records.h"
#include "blockmap/text.h"
#include "host/costing.h"
#include "host/project.h"
#include "host/store.h"
#include "blockmap/targets.h"
#include "proposals/proposal.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"

namespace blockmap_cli {

namespace {

using blockmap::kModelField;

// Slot of a block's record in kProcFile; the value "yes", in any letter case, keeps the block out
// of mapping.
constexpr char kHideSlot[] = "HIDE DURING MAP";

// Strips spaces only, so tabs and other white space stay. For " HX " the first non-blank is at 1
// and the last at 2, so substr(1, 2) gives "HX". A string of nothing but spaces gives "".
std::string TrimBlanks(std::string s) {
  const auto first = s.find_first_not_of(' ');
  if (first == std::string::npos) return "";
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Gathers one component from several places, each of which may have nothing: a missing record or
// slot leaves its field empty instead of failing the whole report.
ComponentRow ReadComponent(CtvProject& project, const std::string& name) {
  ComponentRow row;
  row.name = name;
  // A mapped component's name begins with its 14-character model field.
  row.model = TrimBlanks(name.substr(0, std::min(kModelField, name.size())));
  // A blank model field in the name says nothing about the model, so the project's component
  // object is asked instead. Model() may return null, hence the test before it becomes a string.
  if (row.model.empty()) {
    CtvProjectObject component(name.c_str(), kTvClassComponent, &project);
    if (component.IsValid() && component.Model() != nullptr) {
      row.model = TrimBlanks(component.Model());
    }
  }
  CtvGenericObject record(0, blockmap::kProjFile, name.c_str(), 0);
  if (record.IsValid()) {
    CtvString display;
    if (record.GetValue(blockmap::kDisplayNameSlot, display)) row.display_name = display.str();
  }
  // Starts as an empty string because the call's result is not looked at: if nothing is written,
  // the display text is simply "".
  char shown[blockmap::kTextCap] = "";
  GetEquipmentDisplay(&project, name.c_str(), shown);
  row.display = shown;
  row.estimate = host::ReadEstimate(name);
  return row;
}

}  // namespace

// The cases are tried in order and the first that fits decides, so a hierarchy block that is also
// hidden reports as a hierarchy. Only the last case uses `basis`; the others follow from what is
// recorded about the block.
std::pair<std::string, std::string> UnmappedStatus(CtvProject& project, const CaseBlock& block,
                                                   int basis) {
  // A display name equal to the block's name is passed as empty, so the proposal sees one only
  // where it differs from the name.
  const blockmap::ProposalBlock viewed{
      block.name, block.display_name == block.name ? "" : block.display_name, block.model,
      blockmap::SourceClassOf(block.name)};
  blockmap::BlockProposal proposal;
  if (block.hierarchy) {
    proposal = blockmap::HierarchyProposal(viewed, block.members);
  } else if (blockmap::EqualsNoCase(
                 blockmap::ReadSlotText(blockmap::kProcFile, block.name, kHideSlot).value_or(""),
                 "yes")) {
    // A block without the slot reads as "" and falls through to the next test, so only an explicit
    // "yes" hides it.
    proposal = blockmap::HiddenBlockProposal(viewed);
  } else if (CtvGenericSlot(0, blockmap::kMapFile, blockmap::kLastMappedNotToMap,
                            block.name.c_str())
                 .Exists() != 0) {
    // The last mapping's record in kMapFile says not to map this block, so the proposal repeats
    // that choice and no new one is worked out.
    proposal = blockmap::LastMappingKept(viewed, VRX_MAP_BASIS_LAST_MAPPING, "", blockmap::kDoNotMap,
                                         blockmap::ProposalDetail::kTargets);
  } else {
    proposal = blockmap::ProposeBlock(&project, viewed, basis, blockmap::ProposalDetail::kTargets);
  }
  // The proposal's own reason explains the equipment it would give, not why the block has none.
  // For a proposed block it is therefore replaced, and a recorded last mapping tells a run that
  // committed nothing from a block never mapped.
  std::string reason = proposal.reason;
  if (proposal.status == blockmap::ProposalStatus::kProposed) {
    reason = blockmap::LastMappingOf(block.name).found
                 ? "equipment is proposed, but the last run committed none"
                 : "equipment is proposed; the block is not mapped yet";
  }
  return {blockmap::StatusName(proposal.status), reason};
}

// Rows come out in the order of `blocks` and hold pointers to its elements, so `blocks` must
// outlive them and must not be changed while they are in use.
std::vector<BlockRow> ReadMapping(const CaseBlocks& blocks, CtvProject& project) {
  // Every file read here is held from the start, so that all of them are
  // read in one committed state while a map may be committing.
  blockmap::ScopedLoad proj(blockmap::kProjFile, blockmap::LoadMode::kRead);
  // ReadComponent reads kProjFile, and UnmappedStatus reads kProcFile and kMapFile, under these
  // guards. A helper that starts reading another file needs a guard for it here too, or its data
  // may come from a different committed state.
  blockmap::ScopedLoad projmap(blockmap::kProjmapFile, blockmap::LoadMode::kRead);
  blockmap::ScopedLoad vrxproc(blockmap::kPremapFile, blockmap::LoadMode::kRead);
  blockmap::ScopedLoad proc(blockmap::kProcFile, blockmap::LoadMode::kRead);
  blockmap::ScopedLoad dispmap("dispmap", blockmap::LoadMode::kRead);
  blockmap::ScopedLoad map(blockmap::kMapFile, blockmap::LoadMode::kRead);
  std::vector<BlockRow> rows;
  rows.reserve(blocks.all().size());
  // One buffer serves every block. It is zeroed before each call so that names of the block before
  // cannot show up in the next one's list.
  std::vector<char> names(4096);
  for (const CaseBlock& block : blocks.all()) {
    BlockRow row;
    row.block = &block;
    names.assign(names.size(), '\0');
    if (GetMappedNames2(block.name.c_str(), names.data())) {
      for (const std::string& name : blockmap::SplitListSkipEmpty(names.data())) {
        row.components.push_back(ReadComponent(project, name));
      }
    }
    // The configuration is asked for only when there are components; otherwise, or when the call
    // finds none, it stays empty in the row.
    char configuration[blockmap::kConfigurationCap] = "";
    if (!row.components.empty() &&
        tlm_map_get_mapped_config2(block.name.c_str(), block.model.c_str(), configuration)) {
      row.configuration = configuration;
    }
    // Components alone decide whether a block counts as mapped. An unmapped block is judged on
    // simulation data whatever basis an earlier run used, and a mapped one keeps an empty reason.
    if (row.components.empty()) {
      std::tie(row.status, row.reason) =
          UnmappedStatus(project, block, VRX_MAP_BASIS_SIM_DATA);
    } else {
      row.status = "mapped";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

// Any status but kNone counts, so a size that came out unknown or a cost that was not evaluated
// also makes this true; their reasons are then worth a column.
bool HasEstimates(const std::vector<BlockRow>& rows) {
  for (const BlockRow& row : rows) {
    for (const ComponentRow& c : row.components) {
      if (c.estimate.size.status != host::ComponentSize::Status::kNone ||
          c.estimate.cost.status != host::ComponentCost::Status::kNone) {
        return true;
      }
    }
  }
  return false;
}

void CheckProject(const CtvProject& project, const Workspace& ws) {
  if (!project.IsValid()) {
    throw CommandError("cannot open project " + ws.project + "/" + ws.scenario + " in workspace '" +
                       ws.dir + "'");
  }
}

// Files are checked before anything is read from them, and the project is checked before its rows
// are built. The blocks go into `m` before ReadMapping runs because the rows point at the blocks
// held there.
WorkspaceMapping ReadWorkspaceMapping(const std::string& dir) {
  WorkspaceMapping m;
  m.ws = OpenWorkspace(dir);
  CheckWorkspaceFiles(m.ws, FileUse::kReading);
  m.blocks = ListCaseBlocks(m.ws);
  CtvProject project(0, m.ws.project.c_str(), m.ws.scenario.c_str());
  CheckProject(project, m.ws);
  m.rows = ReadMapping(m.blocks, project);
  return m;
}

nlohmann::json ComponentJson(const ComponentRow& c) {
  nlohmann::json j = {{"name", c.name},
                      {"model", c.model},
                      {"display_name", c.display_name},
                      {"display", c.display}};
  AddEstimateJson(c.estimate, &j);
  return j;
}

// Adds "size" and "cost" independently: a component that was sized but never costed gets the first
// without the second. A status of kNone adds no member, so a reader can tell "never tried" from
// "tried without result".
void AddEstimateJson(const host::ComponentEstimate& e, nlohmann::json* component) {
  using host::ComponentCost;
  using host::ComponentSize;
  const ComponentSize& s = e.size;
  if (s.status != ComponentSize::Status::kNone) {
    nlohmann::json size = {{"status", s.status == ComponentSize::Status::kSized     ? "sized"
                                      : s.status == ComponentSize::Status::kUnknown ? "unknown"
                                                                                    : "left out"},
                           {"basis", s.basis}};
    // Only a sized component has figures; the other statuses carry a reason in their place.
    if (s.status == ComponentSize::Status::kSized) {
      size["value"] = s.value;
      size["units"] = s.units;
      size["source"] = s.source;
      // Dimensions of zero or less are left out, so a reader never takes an unset height or tray
      // count for a measured one. Pressure has its own flag, so a design pressure of 0 barg is
      // still printed.
      if (s.diameter_m > 0) size["diameter_m"] = s.diameter_m;
      if (s.height_m > 0) size["height_m"] = s.height_m;
      if (s.trays > 0) size["trays"] = s.trays;
      if (s.has_pressure) {
        size["design_pressure_barg"] = s.pressure_barg;
        size["design_pressure_source"] = s.pressure_source;
      }
    } else {
      size["reason"] = s.reason;
    }
    (*component)["size"] = std::move(size);
  }
  const ComponentCost& c = e.cost;
  if (c.status == ComponentCost::Status::kNone) return;
  if (c.status == ComponentCost::Status::kNotEvaluated) {
    (*component)["cost"] = {{"status", "not evaluated"}, {"reason", c.reason}};
    return;
  }
  (*component)["cost"] = {{"status", "evaluated"},
                          {"correlation", c.correlation},
                          {"purchased", c.purchased},
                          {"pressure_factor", c.pressure_factor},
                          {"bare_module", c.bare_module},
                          {"parallel_units", c.units},
                          {"range", c.range},
                          {"year", c.year},
                          {"cost_index", c.index},
                          {"currency", "USD"},
                          {"grade", c.grade}};
}

nlohmann::json TotalsJson(const host::CostTotals& t) {
  return {{"sized", t.sized},
          {"size_unknown", t.unknown},
          {"left_out", t.left_out},
          {"evaluated", t.evaluated},
          {"not_evaluated", t.not_evaluated},
          {"purchased", t.purchased},
          {"bare_module", t.bare_module},
          {"total_module", t.total_module},
          {"grassroots", t.grassroots},
          {"year", t.year},
          {"cost_index", t.index},
          {"mixed_years", t.mixed_years},
          {"currency", "USD"},
          {"grade", CostLabel(t)}};
}

// With an empty grade in the tables, year 2019, index 607.5 and index name "CEPCI" the label is
// "study-grade, USD of 2019 (CEPCI 607.5)". A year of 0 means there is no cost year to name, and
// the grade stands alone.
std::string CostLabel(const host::CostTotals& t) {
  std::string grade = host::CostTables().grade;
  if (grade.empty()) grade = "study-grade";
  if (t.year == 0) return grade;
  // A stream prints 607.5 as "607.5", where std::to_string would give "607.500000".
  std::ostringstream index;
  index << t.index;
  return grade + ", USD of " + std::to_string(t.year) + " (" + host::CostTables().index_name + " " +
         index.str() + ")" + (t.mixed_years ? ", mixed years" : "");
}

nlohmann::json BlockJson(const BlockRow& row) {
  nlohmann::json components = nlohmann::json::array();
  for (const ComponentRow& c : row.components) components.push_back(ComponentJson(c));
  nlohmann::json b = {{"name", row.block->name},
                      {"display_name", row.block->display_name},
                      {"model", row.block->model},
                      {"area", row.block->area},
                      {"hierarchy", row.block->hierarchy},
                      {"mapped", !row.components.empty()},
                      {"status", row.status},
                      {"reason", row.reason},
                      {"configuration", row.configuration},
                      {"components", components}};
  // Only hierarchy blocks have this key; readers must not expect it on the others.
  if (row.block->hierarchy) b["members"] = row.block->members;
  return b;
}

nlohmann::json WorkspaceJson(const Workspace& ws) {
  return {{"workspace", ws.dir}, {"project", ws.project}, {"scenario", ws.scenario}};
}

std::string DumpJson(const nlohmann::json& j) {
  return j.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace blockmap_cli
