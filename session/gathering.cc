// Gathering a run's mappings: the last mapping and the proposed current
// mapping of every block into the session's tables, the expansion of
// hierarchy blocks, the selected-items substitution, area designations and
// the display names of target entries.
#include "session/gathering.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/session.h"
#include "blockmap/text.h"
#include "exports/boundary.h"
#include "host/project.h"
#include "host/services.h"
#include "host/simcase.h"
#include "host/store.h"
#include "session/batch.h"
#include "session/module_calls.h"
#include "session/run_control.h"
#include "session/vocabulary.h"

namespace blockmap::session {

namespace {

// Slot names match without regard to letter case, so names read from slot
// lists are looked up the same way; each name keeps the value of its first
// slot.
class NoCaseIndex {
 public:
  explicit NoCaseIndex(const CStrList& names, const CStrList* values = nullptr) {
    for (int i = 0; i < names.GetLength(); ++i) {
      const char* value = values != nullptr ? values->GetTextAt(i) : nullptr;
      map_.try_emplace(ToUpperAscii(View(names.GetTextAt(i))), value != nullptr ? value : "");
    }
  }
  // The value of the slot named `name`; null when there is none.
  const std::string* Find(std::string_view name) const {
    const auto found = map_.find(ToUpperAscii(name));
    return found == map_.end() ? nullptr : &found->second;
  }

 private:
  std::unordered_map<std::string, std::string> map_;
};

std::string SlotText(const CtvValueObject& object, const char* slot) {
  CtvString value;
  object.GetValue(slot, value);
  return value.str();
}

// The unit-op key: the block's unit-op id, or its name when it has none.
std::string UnitOpKey(const CtvValueObject& block_object, const std::string& block) {
  std::string guid = SlotText(block_object, kUnitOpGuidSlot);
  return guid.empty() ? block : guid;
}

bool IsConnect(const std::string& model) { return EqualsNoCase(model, kConnectModel); }
bool IsHidden(const CtvValueObject& block_object) {
  return EqualsNoCase(SlotText(block_object, kHideSlot), "yes");
}

// The display name registered for `key` ("" when none).
std::string RegisteredDisplay(const std::string& key) {
  char display[kLineCap] = "";
  DisplayMapper::GetNodeData(key.c_str(), display);
  return display;
}

// One display line: at most kLineCap - 1 characters, and no newline, which
// would make two lines of one (a block name given by a caller may hold one).
std::string Line(std::string text) {
  if (text.size() >= kLineCap) text.resize(kLineCap - 1);
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

// The lines joined into a display list of at most kListCap characters,
// cut after a whole line.
std::string DisplayList(const std::vector<std::string>& lines) {
  return std::string(ListPrefixWithin(JoinList(lines), kListCap));
}

// The display lines of a block's last mapping, entry by entry. A component
// keeps the name suffix it was given, and when the block's display name
// has changed since the last commit, the new name replaces the old one in
// front of that suffix.
std::string LastMappingDisplays(CtvProject& project, const std::string& key,
                                const std::string& last_targets, const NoCaseIndex& committed) {
  const std::string* committed_display = committed.Find(key);
  const std::string old_display = committed_display != nullptr ? *committed_display : "";
  const std::string now = RegisteredDisplay(key);
  const bool renamed =
      committed_display != nullptr && !now.empty() && !EqualsNoCase(now, old_display);
  std::vector<std::string> lines;
  for (const std::string& entry : SplitList(last_targets)) {
    const std::string equipment = EquipmentDisplay(project, entry);
    if (renamed) {
      lines.push_back(
          Line(now + (equipment.size() > old_display.size() ? equipment.substr(old_display.size())
                                                            : std::string())));
    } else if (!equipment.empty()) {
      lines.push_back(Line(equipment));
    } else {
      lines.push_back(Line(now));
    }
  }
  return DisplayList(lines);
}

}  // namespace

std::string TargetDisplays(const std::string& block, const std::string& targets) {
  if (block.empty() || targets.empty()) return {};
  std::string display = RegisteredDisplay(block);
  if (display.empty()) display = block;
  const std::size_t name_end = kModelField + block.size();
  std::vector<std::string> lines;
  for (const std::string& entry : SplitList(targets)) {
    const std::string rest =
        entry.size() > name_end ? entry.substr(name_end, kLineCap - 1) : std::string();
    const std::size_t dash = rest.find('-');
    lines.push_back(
        Line(dash == std::string::npos ? display : display + "-" + rest.substr(dash + 1)));
  }
  return DisplayList(lines);
}

int SubstituteSelectedBlocks(std::uint32_t user_instance, CStrList& blocks) {
  CtvODB proc(user_instance, kProc);
  if (proc.ObjectExists(kSubstituteParent) == 0) return 0;
  CStrList substituted_names;
  proc.GetSlots(kSubstituteParent, substituted_names);
  const NoCaseIndex substituted(substituted_names);
  CStrList result;
  int any = 0;
  for (const std::string& block : blocks.Items()) {
    const std::string name = kSubstitutePrefix + block;
    if (name.size() < kLongNameCap && substituted.Find(name) != nullptr) {
      CStrList substitutes;
      proc.GetSlots(name.c_str(), substitutes);
      result.AppendList(substitutes);
      any = 1;
    } else {
      result.Append(block.c_str());
    }
  }
  if (any != 0) blocks = result;
  return any;
}

int GetBlockFlowsheetArea(std::uint32_t user_instance, const char* project, const char* scenario,
                          const char* block, std::string& area) {
  CtvSimCase sim_case(user_instance, block, project, scenario, kSimCaseFlag, kSimulatorType);
  CtvSimCaseObject block_object(block, kTvClassBlock, &sim_case);
  char flowsheet[kAreaCap] = "";
  block_object.GetParentFlowsheet(flowsheet);
  if (CtvString(flowsheet).IsBlank() != 0) return 0;
  const std::string_view name = std::string_view(flowsheet).find(kOtherObject) != std::string::npos
                                    ? std::string_view(kMiscellaneousArea)
                                    : std::string_view(flowsheet);
  area = std::string(kAreaPrefix) + std::string(name) + " ";
  return 1;
}

}  // namespace blockmap::session

using namespace blockmap::session;  // NOLINT: this file is the session's own

namespace {

const char* Text(const blockmap::HostText& text) { return text ? text.get() : ""; }

// A record proposed under `basis`: targets, their displays, and the
// configuration for configuration models.
std::unique_ptr<CtvMapStruct> ProposedRecord(CtvProject& project, const std::string& block,
                                             const std::string& model, VRX_MAP_BASIS basis,
                                             std::string* targets) {
  Proposal proposal = ProposeTargets(project, block, model, basis);
  auto record = std::make_unique<CtvMapStruct>();
  record->SetTargets(proposal.targets.c_str());
  record->SetDisplays(TargetDisplays(block, proposal.targets).c_str());
  if (IsConfigModel(model)) record->SetConfig(proposal.configuration.c_str());
  *targets = std::move(proposal.targets);
  return record;
}

}  // namespace

void CtvMap::GetLastMapping() {
  CtvProject project(m_userInstance, Text(m_projectName), Text(m_scenarioName));
  CtvGenericObject names_object(m_userInstance, kMap, kLastMappedNames, 0);
  CStrList last_name_list;
  if (names_object.IsValid() != 0) names_object.GetSlots(last_name_list);
  const NoCaseIndex last_names(last_name_list);
  CtvGenericObject ids_object(m_userInstance, kMap, kLastMappedIds, 0);
  CtvGenericObject not_to_map(m_userInstance, kMap, kLastMappedNotToMap, 0);

  // Only a mapped block has mappings to delete.
  auto delete_mappings = [&](const std::string& block) {
    if (project.IsValid() != 0 && IsBlockMapped(block)) DeleteBlockMappings(project, block);
  };
  // The block's files are held only for a project that is there, so that
  // reading for another one creates no record file.
  std::optional<CommitBatch> batch;
  if (project.IsValid() != 0) batch.emplace();
  // The mappings a reload left under the previous names of the run's
  // blocks go first: the run maps those blocks under their names now.
  const std::vector<std::string> blocks = m_unitOps.Items();
  if (batch) DeleteMappingsUnderPreviousNames(project, blocks);
  BeginRunPhase("Reading the last mappings", blocks.size());
  std::size_t done = 0;
  for (const std::string& block : blocks) {
    if (batch && !batch->NextBlock()) break;
    ReadBlocksAhead(done++, blocks.size(), [&](std::size_t j) { return blocks[j]; });
    CtvSimulationOp op(m_userInstance, kProc, block.c_str(), 0);
    const std::string key = UnitOpKey(op, block);
    const std::string model = BlockModel(block);
    if (IsConnect(model)) continue;
    if (IsHidden(op)) {
      delete_mappings(block);
      continue;
    }
    CtvString targets;
    char configuration[kLongNameCap] = "";
    op.GetEEMapping(targets, configuration);
    CtvString marked;
    if (targets.IsBlank() != 0 && not_to_map.IsValid() != 0 &&
        not_to_map.GetValue(block.c_str(), marked) != 0) {
      // Committed as "do not map": that is its last mapping.
      targets = kDoNotMap;
      configuration[0] = '\0';
    }
    if (targets.IsBlank() != 0) {
      // Mapped by an earlier commit, but the simulator side no longer
      // carries the mapping: the block's components go.
      CtvString committed;
      const bool had_id =
          ids_object.IsValid() != 0 && ids_object.GetValue(key.c_str(), committed) != 0;
      if (had_id || last_names.Find(block) != nullptr) delete_mappings(block);
      continue;
    }
    auto record = std::make_unique<CtvMapStruct>();
    record->SetUnitOp(block.c_str());
    record->SetTargets(targets.Text());
    record->SetModel(model.c_str());
    if (IsConfigModel(model)) record->SetConfig(configuration);
    m_lastMapping.try_emplace(key, std::move(record));
  }
  EndRunPhase();
}

void CtvMap::GetCurrentMapping() {
  CtvSimCase sim_case(m_userInstance, kProc, Text(m_projectName), Text(m_scenarioName),
                      kSimCaseFlag, kSimulatorType);
  CtvProject project(m_userInstance, Text(m_projectName), Text(m_scenarioName));
  if (project.IsValid() == 0) return;
  ProjectSelection selection;
  CStrList committed_keys, committed_displays;
  CtvGenericObject ids_object(m_userInstance, kMap, kLastMappedIds, 0);
  if (ids_object.IsValid() != 0) ids_object.LoadAllSlots(committed_keys, committed_displays);
  const NoCaseIndex committed(committed_keys, &committed_displays);

  const std::vector<std::string> blocks = m_unitOps.Items();
  BeginRunPhase("Proposing", blocks.size());
  CommitBatch batch;
  std::size_t done = 0;
  for (const std::string& block : blocks) {
    if (!batch.NextBlock()) break;
    ReadBlocksAhead(done++, blocks.size(), [&](std::size_t j) { return blocks[j]; });
    CtvSimCaseObject block_object(block.c_str(), kTvClassBlock, &sim_case);
    const std::string key = UnitOpKey(block_object, block);
    const std::string model = BlockModel(block);
    if (IsConnect(model)) continue;
    if (IsHidden(block_object)) {
      block_object.SetBdsMappingFlag(1);
      ReportHiddenBlock(block, model);
      continue;
    }

    std::unique_ptr<CtvMapStruct> record;
    std::string targets;
    const auto last = m_lastMapping.find(key);
    // A block last committed as "do not map" stays so under the bases that
    // keep the person's choices.
    const bool kept_not_to_map = m_mapBasis == VRX_MAP_BASIS_LAST_SESSION &&
                                 last != m_lastMapping.end() && last->second &&
                                 blockmap::View(last->second->Target()) == kDoNotMap;
    if (m_mapBasis == VRX_MAP_BASIS_LAST_MAPPING || kept_not_to_map) {
      if (last == m_lastMapping.end() || !last->second) {
        record = ProposedRecord(project, block, model, VRX_MAP_BASIS_SIM_DATA, &targets);
      } else {
        const CtvMapStruct& previous = *last->second;
        record = std::make_unique<CtvMapStruct>();
        if (IsConfigModel(model)) record->SetConfig(previous.Config());
        record->SetTargets(previous.Target());
        ReportKeptMapping(
            block, model,
            IsConfigModel(model) ? std::string(blockmap::View(previous.Config())) : std::string(),
            std::string(blockmap::View(previous.Target())));
        record->SetDisplays(LastMappingDisplays(project, key,
                                                std::string(blockmap::View(previous.Target())),
                                                committed)
                                .c_str());
      }
    } else {
      record = ProposedRecord(project, block, model, m_mapBasis, &targets);
      // The proposed components leave the host's selection of last mapped
      // components.
      CStrList proposed;
      proposed.AddTextList(targets.c_str());
      selection.cleanLastMapping(proposed);
    }

    std::string area;
    GetBlockFlowsheetArea(m_userInstance, Text(m_projectName), Text(m_scenarioName), block.c_str(),
                          area);
    record->SetUnitOp(block.c_str());
    record->SetArea(area.c_str());
    record->SetModel(model.c_str());
    m_currentMapping.try_emplace(key, std::move(record));
  }
  EndRunPhase();
}

void CtvMap::AddSubflowsheetObjects() {
  if (m_unitOps.GetLength() == 0) return;
  std::unique_ptr<CtvSimCase> sim_case;
  // Each block the list held at the start is examined once; members
  // appended here are not.
  for (const std::string& block : m_unitOps.Items()) {
    CtvGenericObject block_object(m_userInstance, kProc, block.c_str(), 0);
    if (block_object.IsValid() == 0) continue;
    const std::string class_id = SlotText(block_object, kClassIdSlot);
    double value = 0;
    if (class_id.empty() || convert_todouble(class_id.c_str(), &value) == 0 ||
        value != kTvClassHierarchy) {
      continue;
    }
    if (!sim_case) {
      sim_case = std::make_unique<CtvSimCase>(m_userInstance, kProc, Text(m_projectName),
                                              Text(m_scenarioName), kSimCaseFlag, kSimulatorType);
    }
    if (sim_case->IsValid() == 0) continue;
    CtvSimCaseObject hierarchy(block.c_str(), kTvClassHierarchy, sim_case.get());
    CStrList members;
    hierarchy.GetUnitOps(members, 1);
    if (members.GetLength() == 0) continue;
    m_unitOps.AppendList(members);
    m_unitOps.Delete(block.c_str());
  }
}

// Display names for the block's target entries into `displays` (6144
// characters): one line per entry, newline-separated.
BLOCKMAP_C_API void GetTargetDisplay(const char* block, const char* targets, char* displays) {
  blockmap::GuardVoid([&] {
    if (block == nullptr || *block == '\0' || targets == nullptr || *targets == '\0' ||
        displays == nullptr) {
      return;
    }
    blockmap::CopyListBounded(displays, kListCap, TargetDisplays(block, targets));
  });
}
