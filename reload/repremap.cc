// Re-premapping after a reload and the one-time re-keying of the mapping
// records: configuration blocks are premapped again under their current
// names, and old records are brought under the keys of the blocks their
// components now belong to.
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/reload.h"
#include "blockmap/text.h"
#include "configs/configurations.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/settings.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/reading.h"
#include "records/vocabulary.h"
#include "reload/record_names.h"

namespace blockmap::reload {
namespace {

std::uint32_t UserInstanceOf(const CtvProject* project) {
  return project != nullptr ? project->UserInstance() : 0;
}

std::string Cut(std::string_view text, std::size_t cap) {
  return std::string(text.substr(0, std::min(text.size(), cap - 1)));
}

// All slots of one mapping object, found by name without regard to letter
// case (as slot names match).
class SlotTable {
 public:
  SlotTable(const char* type, const char* object) {
    for (SlotText& slot : ReadObjectSlots(type, object).value_or(std::vector<SlotText>())) {
      if (index_.emplace(ToUpperAscii(slot.name), slots_.size()).second) {
        slots_.push_back(std::move(slot));
      }
    }
  }
  const std::vector<SlotText>& slots() const { return slots_; }
  bool Has(const std::string& name) const { return index_.count(ToUpperAscii(name)) != 0; }
  // The slot's value ("" when absent).
  std::string Value(const std::string& name) const {
    auto it = index_.find(ToUpperAscii(name));
    return it == index_.end() ? std::string() : slots_[it->second].value;
  }

 private:
  std::vector<SlotText> slots_;
  std::map<std::string, std::size_t> index_;
};

// New slots for one mapping object, in order; a key given twice (two old
// keys whose components now share a block) keeps one slot, the mapped
// names of both joined.
class NewSlots {
 public:
  void Add(const std::string& key, const std::string& value, bool join_lists) {
    auto [it, fresh] = index_.emplace(ToUpperAscii(key), names_.size());
    if (fresh) {
      names_.push_back(key);
      values_.push_back(value);
    } else if (join_lists && !value.empty()) {
      std::string& joined = values_[it->second];
      joined += joined.empty() ? value : "\n" + value;
    }
  }
  // Replaces every slot of the object with these, in one write.
  bool Write(const CtvProject* project, const char* type, const char* object) const {
    CStrList names, values;
    for (std::size_t i = 0; i < names_.size(); ++i) {
      names.Append(names_[i].c_str());
      values.Append(values_[i].c_str());
    }
    CtvGenericObject handle(UserInstanceOf(project), type, object, 1);
    return handle.UnLoadAllSlots(names, values, 0) != 0;
  }

 private:
  std::vector<std::string> names_, values_;
  std::map<std::string, std::size_t> index_;
};

bool IsMainColumnCase(const std::string& model, std::string_view name) {
  return EqualsNoCase(model, kMainColumnModel) && name.find(kMainColumnMark) != std::string::npos;
}

// The main-column block of a refinery column block; a name that is already
// a main column's stays as it is.
std::string MainColumnOf(const std::string& block) {
  const std::string_view suffix = kMainColumnSuffix;
  if (block.size() >= suffix.size() &&
      std::string_view(block).substr(block.size() - suffix.size()) == suffix) {
    return block;
  }
  return block + kMainColumnSuffix;
}

// The key under which a component's block is recorded now: its unit-op id
// where the case keys its blocks by id, else the block's current name.
// Empty when the component has no block.
std::string CurrentKeyOf(CtvProject* project, const std::string& name) {
  CtvProjectObject component(name.c_str(), kTvClassComponent, project, 0);
  char id[kKeyCap] = "";
  CtvString text;
  component.GetParentUnitOpId(text);
  CopyBounded(id, sizeof id, text.str());
  if (id[0] == '\0') return "";
  if (_tv_ld_27(kProcFile, id) != 0) return id;
  component.GetParentUnitOpName(text);
  return Cut(text.str(), kKeyCap);
}

void RekeyMappingRecords(CtvProject* project) {
  if (project == nullptr || _tv_ld_27(kProjmapFile, kMapUpdate) != 0) return;
  LoadIfNeeded projmap(kProjmapFile, LoadIfNeeded::Release::kRewritten);
  LoadIfNeeded map(kMapFile, LoadIfNeeded::Release::kRewritten);
  LoadIfNeeded proj(kProjFile, LoadIfNeeded::Release::kRewritten);
  const SlotTable mapped(kProjmapFile, kMappedNames);
  const SlotTable configurations(kProjmapFile, kMappedConfigurations);
  const SlotTable last(kMapFile, kLastMappedNames);
  const SlotTable last_configurations(kMapFile, kLastMappedConfigurations);
  NewSlots new_mapped, new_configurations, new_last, new_last_configurations;
  CtvGenericObject last_ids(project->UserInstance(), kMapFile, kLastMappedIds, 1);

  for (const auto& [old_key, names] : mapped.slots()) {
    if (names.empty()) continue;  // dropped from all four objects
    // The block's new key is its last component's block, when every
    // component has one; the walk stops at the first that has none.
    std::string new_key;
    for (const std::string& name : SplitListSkipEmpty(names)) {
      const std::string key = CurrentKeyOf(project, name);
      if (key.empty()) {
        new_key.clear();
        break;
      }
      _tv_ld_17(kProjFile, name.c_str(), kBlockTypeSlot, key.c_str());
      new_key = key;
    }
    const std::string configuration = configurations.Value(old_key);
    if (new_key.empty()) {
      new_mapped.Add(old_key, names, true);
      if (last.Has(old_key)) new_last.Add(old_key, names, true);
      if (configurations.Has(old_key)) new_configurations.Add(old_key, configuration, false);
      if (last_configurations.Has(old_key)) {
        new_last_configurations.Add(
            old_key,
            configurations.Has(old_key) ? configuration : last_configurations.Value(old_key),
            false);
      }
      continue;
    }
    if (IsMainColumnCase(BlockModel(new_key), old_key)) new_key = MainColumnOf(new_key);
    if (last.Has(old_key)) {
      new_last.Add(new_key, names, true);
      char display[kTextCap] = "";
      DisplayMapper::GetNodeData(new_key.c_str(), display);
      last_ids.SetValue(new_key.c_str(), display[0] != '\0' ? display : new_key.c_str(), 0);
    }
    new_mapped.Add(new_key, names, true);
    if (configurations.Has(old_key)) {
      new_configurations.Add(new_key, configuration, false);
      if (last_configurations.Has(old_key)) {
        new_last_configurations.Add(new_key, configuration, false);
      }
    }
  }

  // Each object is replaced whole in one write; the mark is made only when
  // all four were written, so a failed rewrite is tried again next time.
  const bool written = new_mapped.Write(project, kProjmapFile, kMappedNames) &&
                       new_configurations.Write(project, kProjmapFile, kMappedConfigurations) &&
                       new_last.Write(project, kMapFile, kLastMappedNames) &&
                       new_last_configurations.Write(project, kMapFile, kLastMappedConfigurations);
  if (written) _tv_ld_20(kProjmapFile, kMapUpdate, "");
}

// GetCurrentSimblockName: the component's current block replaces `block`
// (512 characters) when it differs; 1 when the component has one.
int CurrentBlockName(CtvProject* project, char* block, const char* component) {
  if (project == nullptr || block == nullptr) return 0;
  const std::optional<std::string> current = CurrentBlockOf(*project, std::string(View(component)));
  if (!current) return 0;
  if (*current != std::string(block, BoundedLength(block, kNameCap))) {
    CopyBounded(block, kNameCap, *current);
  }
  return 1;
}

}  // namespace

namespace {

int Repremap(CtvProject* project) {
  if (project == nullptr) return 1;
  LoadIfNeeded projmap(kProjmapFile, LoadIfNeeded::Release::kRewritten);
  if (GetSizingCosting() != 0) RekeyMappingRecords(project);
  const SlotTable configurations(kProjmapFile, kMappedConfigurations);
  const SlotTable last(kMapFile, kLastMappedNames);
  for (const auto& [key, configured] : configurations.slots()) {
    if (key.empty() || configured.empty()) continue;
    char block[kNameCap] = "";
    CopyBounded(block, sizeof block, Cut(key, kNameCap));
    // The block's current name: that of its first last-mapped component's
    // block.
    std::string component;
    if (last.Has(key)) {
      std::string names = last.Value(key);
      while (component.empty() && !names.empty()) component = PopFirstItem(names);
      component = Cut(component, kKeyCap);
      CurrentBlockName(project, block, component.c_str());
    }
    std::string name = block;
    std::string model = BlockModel(name);
    if (IsMainColumnCase(model, component)) {
      name = MainColumnOf(name);
      model = BlockModel(name);
    }
    const std::string configuration = DefaultConfigurationFor(model, Cut(configured, kNameCap))
                                          .value_or(Cut(configured, kNameCap));
    RunPremap(project->ProjectName(), project->ScenarioName(), project->UserInstance(), name,
              configuration);
  }
  return 1;
}

}  // namespace
}  // namespace blockmap::reload

// Premaps every block with a mapped configuration again. 1.
int do_repremap(CtvProject* project) {
  return blockmap::Guard(1, [&] { return blockmap::reload::Repremap(project); });
}

// Re-keys the mapping records once per project.
void UpdateMapfiles(CtvProject* project) {
  blockmap::GuardVoid([&] { blockmap::reload::RekeyMappingRecords(project); });
}

// The component's current block into `block` (512 characters); 1 when it
// has one.
int GetCurrentSimblockName(CtvProject* project, char* block, const char* component) {
  return blockmap::Guard(
      0, [&] { return blockmap::reload::CurrentBlockName(project, block, component); });
}
