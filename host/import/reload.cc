// Reloading a scenario's simulation case from a new version of the case
// file. The import (case_import.cc) replaces the case; the reload around it
// matches the blocks of the two versions (by unit-op id, else by name),
// moves the components' block links to the matched blocks' new names and
// ids, reports what changed and leaves its marks in "proc":
//
//   "_parent_object_"  slot per block of the new case that the previous case
//                      had: named by its new name, valued by its previous one
//   "_other_object_"   slot per block without a counterpart: "added" (in the
//                      new case only) or "removed" (in the previous one only)
//   "__RELOAD__"       the pending reload: "Pending" "1" and "Case File"
//
// All three stay until the next mapping run ends (EndMappingRun).
#include "host/reload.h"

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "blockmap/text.h"
#include "case_import_internal.h"
#include "host/project.h"
#include "host/records.h"
#include "model/host_internal.h"
#include "model/record_helpers.h"
#include "model/topology.h"
#include "store/held_for_update.h"
#include "store/record_file.h"

namespace host {
namespace {

using internal::kProcType;
using internal::kProjType;
using rf::SlotValue;

struct CaseBlock {
  std::string name;
  std::string id;  // unit-op id; may be empty
  std::string topology;
};

const rf::Slot* FindSlot(const rf::Object& object, const char* name) {
  for (const rf::Slot& slot : object.slots) {
    if (blockmap::EqualsNoCase(slot.name, name)) return &slot;
  }
  return nullptr;
}

// The blocks and hierarchy blocks among a case's "proc" objects, in order.
std::vector<CaseBlock> BlocksOf(const std::vector<rf::Object>& objects) {
  std::vector<CaseBlock> blocks;
  for (const rf::Object& object : objects) {
    const rf::Slot* class_slot = FindSlot(object, internal::kClassSlot);
    if (class_slot == nullptr) continue;
    const std::string class_id = class_slot->value.AsText();
    if (class_id != std::to_string(kTvClassBlock) &&
        class_id != std::to_string(kTvClassHierarchy)) {
      continue;
    }
    const rf::Slot* id = FindSlot(object, internal::kUnitOpGuidSlot);
    blocks.push_back(CaseBlock{object.name, id == nullptr ? "" : id->value.AsText(),
                               internal::TopologySignature(object.slots)});
  }
  return blocks;
}

std::string Key(const std::string& text) { return blockmap::ToUpperAscii(text); }

class Reload : public internal::ImportExtension {
 public:
  Reload(std::string source, ReloadReport* report) : source_(std::move(source)), report_(report) {}

  bool Prepare(const std::vector<rf::Object>& previous_proc,
               const std::vector<rf::Object>& new_units, std::vector<rf::Object>* extra,
               std::string* /*error*/) override {
    previous_ = BlocksOf(previous_proc);
    const std::vector<CaseBlock> next = BlocksOf(new_units);
    Match(next);

    rf::Object parents{internal::kReloadParentMarks, "", {}};
    rf::Object others{internal::kReloadOtherMarks, "", {}};
    std::vector<bool> next_matched(next.size(), false);
    for (std::size_t i = 0; i < previous_.size(); ++i) {
      if (match_[i] < 0) continue;
      next_matched[static_cast<std::size_t>(match_[i])] = true;
    }
    for (std::size_t j = 0; j < next.size(); ++j) {
      if (!next_matched[j]) {
        report_->added.push_back(next[j].name);
        others.slots.push_back(rf::Slot{next[j].name, SlotValue::Text("added")});
      }
    }
    for (std::size_t i = 0; i < previous_.size(); ++i) {
      if (match_[i] < 0) {
        report_->removed.push_back(previous_[i].name);
        others.slots.push_back(rf::Slot{previous_[i].name, SlotValue::Text("removed")});
        continue;
      }
      const CaseBlock& now = next[static_cast<std::size_t>(match_[i])];
      parents.slots.push_back(rf::Slot{now.name, SlotValue::Text(previous_[i].name)});
      if (now.name != previous_[i].name) report_->renamed.emplace_back(previous_[i].name, now.name);
      if (now.topology != previous_[i].topology) report_->topology_changed.push_back(now.name);
      moved_.emplace(i, now);
    }
    extra->push_back(std::move(parents));
    extra->push_back(std::move(others));
    extra->push_back(rf::Object{internal::kReloadObject,
                                "",
                                {rf::Slot{"Pending", SlotValue::Text("1")},
                                 rf::Slot{"Case File", SlotValue::Text(source_)}}});
    return true;
  }

  // Moves each data-share link of a matched block to the block's new name
  // and id; links to removed blocks stay as they were recorded.
  bool WriteProject(std::string* error) override {
    const auto links = rf::ReadSlots(kProjType, internal::kDataShareObject, true);
    if (!links) return true;
    std::map<std::string, std::size_t> by_id, by_name;
    for (std::size_t i = 0; i < previous_.size(); ++i) {
      if (!previous_[i].id.empty()) by_id.emplace(Key(previous_[i].id), i);
      by_name.emplace(Key(previous_[i].name), i);
    }
    for (const rf::Slot& link : *links) {
      const std::string& component = link.name;
      const std::string name = internal::ReadText(kProjType, component, internal::kUnitOpSlot);
      const std::string id = internal::ReadText(kProjType, component, internal::kUnitOpIdSlot);
      auto found = id.empty() ? by_id.end() : by_id.find(Key(id));
      if (found == by_id.end()) found = by_name.find(Key(name));
      if (found == by_name.end()) continue;
      auto moved = moved_.find(found->second);
      if (moved == moved_.end()) continue;
      const CaseBlock& now = moved->second;
      if (now.name == name && now.id == id) continue;
      const bool ok = rf::WriteSlot(kProjType, component, internal::kUnitOpSlot,
                                    SlotValue::Text(now.name), false) &&
                      rf::WriteSlot(kProjType, component, internal::kUnitOpIdSlot,
                                    SlotValue::Text(now.id), false) &&
                      rf::WriteSlot(kProjType, internal::kDataShareObject, component,
                                    SlotValue::Text(now.name), false);
      if (!ok) {
        *error = "the link of component \"" + component + "\" to block \"" + now.name +
                 "\" could not be written";
        return false;
      }
    }
    return true;
  }

 private:
  // match_[i]: the block of `next` that previous block i became, or -1.
  void Match(const std::vector<CaseBlock>& next) {
    match_.assign(previous_.size(), -1);
    std::map<std::string, int> next_by_id, next_by_name;
    for (std::size_t j = 0; j < next.size(); ++j) {
      if (!next[j].id.empty()) next_by_id.emplace(Key(next[j].id), static_cast<int>(j));
      next_by_name.emplace(Key(next[j].name), static_cast<int>(j));
    }
    std::vector<bool> taken(next.size(), false);
    auto take = [&](std::size_t i, const std::map<std::string, int>& index,
                    const std::string& key) {
      if (match_[i] >= 0 || key.empty()) return;
      auto it = index.find(Key(key));
      if (it == index.end() || taken[static_cast<std::size_t>(it->second)]) return;
      match_[i] = it->second;
      taken[static_cast<std::size_t>(it->second)] = true;
    };
    for (std::size_t i = 0; i < previous_.size(); ++i) take(i, next_by_id, previous_[i].id);
    for (std::size_t i = 0; i < previous_.size(); ++i) take(i, next_by_name, previous_[i].name);
  }

  std::string source_;
  ReloadReport* report_;
  std::vector<CaseBlock> previous_;
  std::vector<int> match_;
  std::map<std::size_t, CaseBlock> moved_;  // previous block -> its block in the new case
};

template <typename Import>
bool RunReload(const std::string& source, ReloadReport* report, Import&& import) {
  ReloadReport changes;
  Reload reload(source, &changes);
  if (!import(&reload)) return false;
  if (report != nullptr) *report = std::move(changes);
  return true;
}

}  // namespace

bool ReloadCase(const std::string& path, ReloadReport* report, std::string* error) {
  return RunReload(path, report, [&](internal::ImportExtension* reload) {
    return internal::ImportCaseFile(path, reload, error);
  });
}

bool ReloadCaseText(const std::string& json, const std::string& name, ReloadReport* report,
                    std::string* error) {
  return RunReload(name, report, [&](internal::ImportExtension* reload) {
    return internal::ImportCaseText(json, name, reload, error);
  });
}

bool EndMappingRun() {
  if (!internal::ReloadPending() && _tv_ld_27(kProcType, internal::kReloadOtherMarks) == 0 &&
      _tv_ld_27(kProcType, internal::kReloadParentMarks) == 0) {
    return true;
  }
  internal::HeldForUpdate proc(kProcType);
  if (!proc.ok()) return false;
  for (const char* object :
       {internal::kReloadObject, internal::kReloadOtherMarks, internal::kReloadParentMarks}) {
    _tv_ld_25(kProcType, object);
  }
  return proc.Release();
}
}  // namespace host
