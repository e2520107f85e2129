// Committing a session's mapping: for every block of the current-mapping
// table, its components are recreated when its targets changed since the
// last commit, refreshed when they did not, and the mapping is recorded for
// the next run.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/session.h"
#include "blockmap/text.h"
#include "components/creation.h"
#include "configs/configurations.h"
#include "deletion/deleting.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/simcase.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "session/batch.h"
#include "session/case_order.h"
#include "session/gathering.h"
#include "session/module_calls.h"
#include "session/run_control.h"
#include "session/vocabulary.h"

namespace blockmap::session {
namespace {

// Walks the current-mapping table in case order and brings the project's components in line with
// it, comparing a block's targets with those in the last-mapping table, so both tables have to be
// filled beforehand. AddMap drives the work: a new or changed block goes through
// AddInternalObject, after DeleteMapping where earlier components exist, while an unchanged one
// has its texts refreshed in place. SaveMapping then stores what the next run reads back as its
// last mapping. Block writes happen under a CommitBatch, so an interrupted run keeps the batches
// already committed. Names of created and refreshed components collect in m_components.
constexpr std::size_t kRemarkCut = 255;
constexpr char kDescriptionSlot[] = "CpItemDescription";
constexpr char kUserTagSlot[] = "CpUserTag";
constexpr char kRemarkSlot[] = "CpRemarks1";

// Makes an owned copy, so the text stays usable whatever later happens to the record or host
// buffer it came from.
std::string Text(const char* text) { return std::string(View(text)); }

// Keeps at most cap - 1 characters, leaving room for the terminator in a buffer of cap characters:
// with cap 256, a text of 300 is cut to 255 and one of 255 is untouched. cap must be at least 1,
// since cap - 1 would wrap around at 0.
std::string Cut(std::string text, std::size_t cap) {
  if (text.size() >= cap) text.resize(cap - 1);
  return text;
}

// The display name registered for `key`, or `fallback`.
std::string RegisteredDisplay(const std::string& key, const std::string& fallback) {
  // A zero result and an empty registered name are treated alike: both lead to the fallback.
  char registered[kNameCap] = {};
  if (DisplayMapper::GetNodeData(key.c_str(), registered) != 0 && registered[0] != '\0') {
    return registered;
  }
  return fallback;
}

// An empty result is read by the callers as "no current mapping recorded for this block".
std::string MappedNames(const std::string& block) { return CurrentMapping(block).names; }

}  // namespace
}  // namespace blockmap::session

namespace session = blockmap::session;

// Returns 1 when the block has to be mapped anew and 0 when its targets are unchanged. Order does
// not count: last "A", "B" against current "B", "A" gives 0, while "A" against "A", "B" gives 1 by
// length alone.
int CtvMap::IsMappingDone(const char* last_targets, const char* current_targets) {
  const std::vector<std::string> last = blockmap::SplitListSkipEmpty(blockmap::View(last_targets));
  const std::vector<std::string> current =
      blockmap::SplitListSkipEmpty(blockmap::View(current_targets));
  // Two empty lists count as changed, so a block without targets takes the creation path instead
  // of the refresh.
  if (last.empty() && current.empty()) return 1;
  if (last.size() != current.size()) return 1;
  for (const std::string& entry : current) {
    if (std::find(last.begin(), last.end(), entry) == last.end()) return 1;
  }
  return 0;
}

// Returns 1 when the loop ran to its end and the last batch was committed; 0 for an invalid
// project, a stop request or a failed commit. After a 0, blocks of earlier batches may already be
// committed.
int CtvMap::AddMap() {
  using session::Text;
  ProjectSelection selection;
  CtvProject project(m_userInstance, Text(m_projectName.get()).c_str(),
                     Text(m_scenarioName.get()).c_str());
  if (!project.IsValid()) return 0;
  // Whether the project has components at all. The list of them is read
  // on its own, before the batch's transaction, and not kept: for a case
  // mapped before it names every component.
  const bool has_equipment = [&] {
    CStrList equipment;
    project.GetEquipment(equipment, nullptr, 1);
    return equipment.GetLength() > 0;
  }();
  blockmap::session::BeginRunPhase("Committing", m_currentMapping.size());
  session::CommitBatch batch;

  // The entries are pointers into m_currentMapping, so nothing in the loop may remove entries from
  // that table.
  const auto entries = session::InCaseOrder(m_currentMapping, m_unitOps.Items());
  // Whether a block's components are made anew: it has no last mapping or
  // a changed one. Only those blocks' data are read through; a block kept
  // as it was has its components' texts refreshed, which reads little of it.
  auto made_anew = [&](const Table::value_type& entry) {
    const auto last = m_lastMapping.find(entry.first);
    if (last == m_lastMapping.end() || !last->second || !has_equipment) return true;
    // Cut to the same cap as in the loop below, so that the read-ahead and the loop judge a long
    // list by the same text.
    const std::string targets = session::Cut(Text(entry.second->Target()), session::kListCap);
    return IsMappingDone(Text(last->second->Target()).c_str(), targets.c_str()) != 0;
  };
  std::size_t done = 0;
  for (auto* entry : entries) {
    const std::string& key = entry->first;
    const auto& record = entry->second;
    // False means either a stop request or a failed commit; the two are told apart after the loop.
    // The read-ahead comes after this call because a commit here ends the transaction that earlier
    // rows were kept for.
    if (!batch.NextBlock()) break;
    // done has to advance for each block, including those that leave the loop body early, because
    // a group starts only at an index divisible by the group size.
    session::ReadBlocksAhead(done++, entries.size(), [&](std::size_t j) {
      return made_anew(*entries[j])
                 ? session::Cut(Text(entries[j]->second->UnitOp()), session::kNameCap)
                 : std::string();
    });
    const std::string block = session::Cut(Text(record->UnitOp()), session::kNameCap);
    const std::string area = session::Cut(Text(record->Area()), session::kNameCap);
    const std::string targets = session::Cut(Text(record->Target()), session::kListCap);
    const std::string displays = session::Cut(Text(record->Display()), session::kListCap);
    const std::string configuration = session::Cut(Text(record->Config()), session::kNameCap);
    const auto last = m_lastMapping.find(key);

    // Nothing to delete here: the block has no last mapping, or the project holds no components.
    if (last == m_lastMapping.end() || !has_equipment) {
      AddInternalObject(project, area.c_str(), block.c_str(), configuration.c_str(),
                        targets.c_str(), displays.c_str(), m_mapBasis, m_sizeFlag);
    } else if (const std::string last_targets = Text(last->second->Target());
               IsMappingDone(last_targets.c_str(), targets.c_str()) != 0) {
      // A block last committed as "do not map" has no components to delete.
      if (last_targets != session::kDoNotMap) {
        // DeleteMapping takes an empty list to mean the unit operations of the whole case and may
        // rewrite the list it is given, hence a fresh list with just this block. It knows the
        // block only by name, so it must run before the new components are created.
        CStrList one;
        one.Append(block.c_str());
        DeleteMapping(one);
        CStrList replaced;
        replaced.AddTextList(last_targets.c_str());
        selection.cleanLastMapping(replaced);
      }
      AddInternalObject(project, area.c_str(), block.c_str(), configuration.c_str(),
                        targets.c_str(), displays.c_str(), m_mapBasis, m_sizeFlag);
    } else {
      // This also skips SaveMapping: the decision stored by the last commit still stands.
      if (targets == session::kDoNotMap) continue;
      // Unchanged: the components stay; their names and texts are refreshed.
      const std::string block_display = session::RegisteredDisplay(block, block);
      // The extra 1 offsets the character Cut reserves, so up to 255 characters of the remark
      // remain.
      const std::string remark =
          session::Cut("Equipment mapped from '" + block_display + "'.", session::kRemarkCut + 1);
      const std::vector<std::string> entries = blockmap::SplitList(targets);
      const std::vector<std::string> lines = blockmap::SplitList(displays);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // Entry i belongs to line i; a display list that is too short yields an empty line.
        const std::string line = i < lines.size() ? lines[i] : "";
        CtvProjectObject component(entries[i].c_str(), kTvClassComponent, &project);
        if (!component.IsValid()) continue;
        const std::string name = component.ObjectName();
        // Stored as creation stores it: behind the component's model field.
        const std::string field = name.substr(0, std::min(name.size(), session::kModelField));
        // A line that already starts with the field, or is empty, is stored as it is. If the field
        // were "AB ", the line "P1" would be stored as "AB P1", and "AB P1" would not get a second
        // prefix.
        const std::string stored =
            line.compare(0, field.size(), field) == 0 || line.empty() ? line : field + line;
        component.SetValue(blockmap::kDisplayNameSlot, stored.c_str());
        _tv_ld_13(blockmap::kProjFile, name.c_str(), blockmap::kBlockTypeSlot, block.c_str());
        component.SetValue(session::kRemarkSlot, remark.c_str());
        const char* code = component.Model();
        // The null test must come first, as find() may not be given a null pointer. When the line
        // contains the model code, its first kModelField characters are left out of the
        // description, and a line no longer than that gives an empty one.
        const bool has_code = code != nullptr && *code != '\0' && line.find(code) != std::string::npos;
        const std::string description =
            has_code ? (line.size() > session::kModelField ? line.substr(session::kModelField) : "")
                     : line;
        component.SetValue(session::kDescriptionSlot, description.c_str());
        component.SetValue(session::kUserTagSlot, description.c_str());
        component.SetValueToDatashareRecord(session::kUserTagSlot, description.c_str());
        selection.addToSelectedProjectComponentList(CtvString(name.c_str()),
                                                    CtvString(line.c_str()));
        m_components.Append(name.c_str());
      }
      if (session::MappedNames(block).empty()) blockmap::AddToCurrentMapping(block, targets);
    }
    // Saved before the next NextBlock call, so a block's component changes and its mapping record
    // fall into the same transaction.
    SaveMapping(block.c_str(), Text(record->Model()).c_str(), targets.c_str(),
                session::Cut(key, session::kNameCap).c_str());
  }
  // A stop request ends the commit at a batch boundary: what is committed
  // stays, the rest waits for the next run.
  const bool stopped = blockmap::CurrentRunProgress().interrupted;
  // After a stop, NextBlock has already committed and released the batch. Calling Finish then
  // would count the block that was not begun: stopping before the 8th block leaves 7 committed,
  // and Finish would make it 8. After a failed commit Finish does nothing, so the count stays at
  // the last good batch.
  if (!stopped) batch.Finish();
  blockmap::session::RunBlocksSaved(batch.committed());
  blockmap::session::EndRunPhase();
  return stopped || batch.failed() ? 0 : 1;
}

// Creates the components for one block's targets. A 0 is not necessarily a failure, as "do not
// map" returns it too; a 1 does not promise that a component was made, since entries can be
// skipped.
int CtvMap::AddInternalObject(CtvProject& project, const char* area, const char* block,
                              const char* configuration, const char* targets,
                              const char* displays, VRX_MAP_BASIS /*basis*/,
                              int /*size_flag*/) {
  using session::Text;
  const std::string project_name = Text(m_projectName.get());
  const std::string scenario_name = Text(m_scenarioName.get());
  CtvSimCase sim_case(m_userInstance, session::kProc, project_name.c_str(), scenario_name.c_str(),
                      session::kSimCaseFlag, session::kSimulatorType);
  if (!sim_case.IsValid()) return 0;
  CtvSimCaseObject sim_block(block, kTvClassBlock, &sim_case);
  if (!sim_block.IsValid()) return 0;
  sim_block.RemoveSubflowsheetFromDataShare(targets);
  // The block is flagged on the simulator side and left without components.
  if (Text(targets) == session::kDoNotMap) {
    sim_block.SetDatashareMapflag(1);
    return 0;
  }
  const std::string block_key = Text(block);
  const std::string model = session::BlockModel(block_key);
  std::string target_list = Text(targets);
  std::string display_list = Text(displays);
  std::string config = Text(configuration);
  const std::string area_name = Text(area);

  if (blockmap::IsConfigModel(model)) {
    // Each entry keeps its own display line through the premap's trimming.
    std::vector<std::pair<std::string, std::string>> pairs;
    {
      const std::vector<std::string> entries = blockmap::SplitList(target_list);
      const std::vector<std::string> lines = blockmap::SplitList(display_list);
      for (std::size_t i = 0; i < entries.size(); ++i) {
        // An entry without a display line is shown under its own name.
        pairs.emplace_back(entries[i], i < lines.size() ? lines[i] : entries[i]);
      }
    }
    const std::string mapped = session::MappedNames(block_key);
    // With no recorded mapping, or when a premap is called for, the premap runs with the
    // configuration settled here; otherwise the list is first trimmed against the names already
    // mapped. A fallback configuration also replaces the one written to the first component below.
    if (mapped.empty() || blockmap::IsPremapNeeded(block_key, model, config)) {
      if (const auto fallback = blockmap::DefaultConfigurationFor(model, config)) {
        config = *fallback;
      }
      blockmap::RunPremap(project_name, scenario_name, m_userInstance, block_key, config);
    } else {
      target_list = blockmap::TrimMapList(target_list, mapped, blockmap::KeyRule::kSuffix);
    }
    // Without premap records nothing of the configuration is created.
    const std::string trimmed =
        blockmap::TrimPremappedTargets(block_key, target_list).value_or(std::string());
    target_list.clear();
    display_list.clear();
    for (const std::string& entry : blockmap::SplitListSkipEmpty(trimmed)) {
      // The first pair with this target wins, and a trimmed entry that was not among the requested
      // targets is dropped. Both lists grow together, so their indexes still match in the creation
      // loop.
      const auto pair = std::find_if(pairs.begin(), pairs.end(),
                                     [&](const auto& p) { return p.first == entry; });
      if (pair == pairs.end()) continue;
      target_list += entry + "\n";
      display_list += pair->second + "\n";
    }
  }

  const std::vector<std::string> entries = blockmap::SplitList(target_list);
  const std::vector<std::string> lines = blockmap::SplitList(display_list);
  bool first = true;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::string& entry = entries[i];
    if (entry.empty()) continue;
    // The buffers are set up afresh for each entry because MapToComponent gets writable pointers;
    // whatever it leaves in them cannot reach the next entry.
    std::vector<char> block_copy = blockmap::WritableCopy(block_key, session::kNameCap);
    char model_copy[session::kModelNameCap] = {};
    blockmap::CopyBounded(model_copy, sizeof model_copy, model);
    char display[session::kLineCap] = {};
    blockmap::CopyBounded(display, sizeof display, i < lines.size() ? lines[i] : "");
    char created[blockmap::kComponentCap] = {};
    const int made = blockmap::MapToComponent(session::kProjectKind, block_copy.data(), model_copy,
                                              display, created, entry.c_str(), area_name.c_str(),
                                              &project, blockmap::kProjFile);
    CtvProjectObject area_object(area_name.c_str(), kTvClassArea, &project);
    // Such an entry is skipped and the rest go on, whereas a component that cannot be opened after
    // its creation ends the whole block with 0.
    if (made == 0 || !area_object.IsValid()) continue;
    // The component as it was named: a taken name gets a free one.
    const std::string name = created[0] != '\0' ? created : entry;
    CtvProjectObject component(name.c_str(), kTvClassComponent, &area_object, 0);
    if (!component.IsValid()) return 0;
    CtvString reference_class, reference_text;
    // The reference is filled in only when this lookup returns 0, so one already found is left
    // alone.
    if (component.GetDwgReferenceObject(1, reference_class, reference_text) == 0) {
      char reference[blockmap::kTextCap] = {};
      component.GetRefObject(1, reference, sizeof reference);
      component.SetDwgReferenceObject(1, reference, 1);
    }
    // The configuration goes on one component per block, the first that gets this far; skipped
    // entries do not use up the turn.
    if (first && !config.empty()) component.SetDataShareFlowsheetType(config.c_str());
    first = false;
    m_components.Append(name.c_str());
  }
  return 1;
}

// Stores what GetLastMapping and GetCurrentMapping read in a later run. targets only selects the
// branch here: SaveLastMapping is handed just the block and its model.
void CtvMap::SaveMapping(const char* block, const char* model, const char* targets,
                         const char* key) {
  using session::Text;
  const std::string block_name = Text(block);
  if (block_name.empty()) return;
  const std::string target_list = Text(targets);
  if (!target_list.empty() && target_list != session::kDoNotMap) {
    blockmap::SaveLastMapping(block_name, Text(model));
  } else {
    CtvGenericObject last_names(m_userInstance, session::kMap, session::kLastMappedNames, 1);
    last_names.SetValue(block_name.c_str(), "");
  }
  // "Do not map" is a decision the next runs propose again; the empty last
  // mapping alone would not tell it from a block committed with nothing.
  if (target_list == session::kDoNotMap) {
    // GetLastMapping looks for this slot when a block's stored targets are blank, and then takes
    // "do not map" as its last mapping.
    CtvGenericObject(m_userInstance, session::kMap, session::kLastMappedNotToMap, 1)
        .SetValue(block_name.c_str(), "1");
  } else if (CtvGenericSlot(m_userInstance, session::kMap, session::kLastMappedNotToMap,
                            block_name.c_str())
                 .Exists() != 0) {
    _tv_ld_24(session::kMap, session::kLastMappedNotToMap, block_name.c_str());
  }
  CtvGenericObject ids(m_userInstance, session::kMap, session::kLastMappedIds, 1);
  if (ids.Exists() == 0) ids.Create();
  const std::string key_text = Text(key);
  // Checked after Create, so an object that could not be made is passed over.
  if (ids.IsValid() && !key_text.empty()) {
    // The display name at commit time lets a later run notice a rename. If "P1" is stored here and
    // the block is now registered as "P2", a component shown as "P1-A" is proposed as "P2-A".
    ids.SetValue(key_text.c_str(), session::RegisteredDisplay(key_text, block_name).c_str());
  }
}

// The caller's list is changed: selected blocks may be replaced by their substitutes, and an empty
// list is filled with the case's unit operations. If the case is not valid, the list stays empty.
int CtvMap::DeleteMapping(CStrList& blocks) {
  using session::Text;
  const std::string project_name = Text(m_projectName.get());
  const std::string scenario_name = Text(m_scenarioName.get());
  CtvProject project(m_userInstance, project_name.c_str(), scenario_name.c_str());
  if (blocks.GetLength() > 0) {
    session::SubstituteSelectedBlocks(m_userInstance, blocks);
  } else {
    CtvSimCase sim_case(m_userInstance, session::kProc, project_name.c_str(),
                        scenario_name.c_str(), session::kSimCaseFlag, session::kSimulatorType);
    if (sim_case.IsValid()) sim_case.GetUnitOps(blocks);
  }
  blockmap::DeleteListMappings(project, blocks);
  return 1;  // what the list deletion always returns
}
