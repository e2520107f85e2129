// Deleting block mappings: every component mapped from a block goes, with
// its item-cost report file, its "REP_GEN" and "SIZE" records and its entry
// among the sized equipment; hierarchy blocks are deleted member by member
// first.
#include "blockmap/deletion.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "deletion/deleting.h"
#include "exports/boundary.h"
#include "host/lists.h"
#include "host/project.h"
#include "host/records.h"
#include "host/services.h"
#include "host/simcase.h"
#include "host/store.h"
#include "records/load_guard.h"
#include "records/mapping.h"
#include "records/reading.h"
#include "records/vocabulary.h"

namespace blockmap {
namespace {

constexpr std::size_t kObjectCap = kComponentCap;  // class id text
constexpr std::size_t kPathCap = kTextCap;         // report file name, directory and path
constexpr char kNotDeletedMessage[] = "Could not delete mappings succesfully.";

bool IsValid(const CtvProject* project) { return project != nullptr && project->IsValid(); }

std::uint32_t UserInstanceOf(const CtvProject* project) {
  return project != nullptr ? project->UserInstance() : 0;
}

// True for a report file name that names a file directly inside the
// reports folder: no separator, no drive or stream colon, no "..", and not
// made only of dots and blanks (which Windows folds into "." or "..").
bool IsPlainFileName(std::string_view name) {
  if (name.empty()) return false;
  if (name.find_first_of("/\\:") != std::string_view::npos) return false;
  if (name.find("..") != std::string_view::npos) return false;
  if (name.find_first_not_of(". ") == std::string_view::npos) return false;
  return std::none_of(name.begin(), name.end(),
                      [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// Deletes the component's item-cost report file from the project's
// "REPORTS.$$$" folder. A name that could reach outside that folder, or a
// path that would not fit, deletes nothing.
void DeleteReportFile(CtvProject* project, const std::string& file_name) {
  if (project == nullptr || !IsPlainFileName(file_name)) return;
  char dir[kPathCap] = {};
  if (tvGetProjectDir(project->ProjectName(), project->ScenarioName(), dir, sizeof dir) == 0 ||
      dir[0] == '\0') {
    return;
  }
  const std::string path = std::string(dir) + "\\REPORTS.$$$\\" + file_name;
  if (path.size() >= kPathCap) return;
  ffile_delete(path.c_str());
}

// The component's "ITEM COSTS REPORT FILE", loading "proj" only when the
// caller has not.
std::string ReportFileName(const std::string& component) {
  LoadIfNeeded load(kProjFile);
  char name[kPathCap] = {};
  _tv_ld_10(kProjFile, component.c_str(), kReportFileSlot, name, "");
  return name;
}

// The rewrites of block mappings that deleting components makes. Taking
// several components of one block out of its mapping rewrites it once,
// after the last of them, with what is left: the rows a rewrite per
// component would leave. The mapping of the last block taken from is kept,
// so that its next component reads nothing.
class MappingEdits {
 public:
  // Starts from the mapping of `block` that the caller has just read.
  void Seed(const std::string& block, const std::string& names) {
    Flush();
    block_ = block;
    names_ = SplitListSkipEmpty(names);
    loaded_ = true;
  }

  // Takes the component out of its block's mapping. False, changing
  // nothing, when the mapping does not list it.
  bool Take(const std::string& block, const std::string& component) {
    if (!loaded_ || !EqualsNoCase(block, block_)) {
      Flush();
      names_ = SplitListSkipEmpty(CurrentMapping(block).names);
      block_ = block;
      loaded_ = true;
    }
    const auto it = std::find(names_.begin(), names_.end(), component);
    if (it == names_.end()) return false;
    names_.erase(it);
    block_ = block;  // the rewrite names the block as its last component does
    dirty_ = true;
    return true;
  }

  // Writes the pending rewrite.
  void Flush() {
    if (!dirty_) return;
    dirty_ = false;
    ReplaceCurrentMapping(block_, names_);
  }

 private:
  std::string block_;
  std::vector<std::string> names_;
  bool loaded_ = false;
  bool dirty_ = false;
};

int DeleteProjectObject(CtvProject* project, const char* name, int area_flag,
                        MappingEdits* edits) {
  const std::string object_name(View(name));
  if (object_name.empty() || !IsValid(project)) return 0;
  CtvProjectObject object(object_name.c_str(), area_flag != 0 ? kTvClassArea : kTvClassComponent,
                          project, 0);
  if (!object.IsValid()) return 0;
  if (area_flag == 0) {
    // The whole block key and the whole mapping: rewriting a mapping from
    // a cut copy would drop the names after the cut and leave their
    // components behind.
    const std::string block = SimBlockOf(object_name).value_or("");
    if (!block.empty() && !edits->Take(block, object_name)) return 0;
  }
  return object.Delete();
}

void DeleteComponentRecord(CtvProject* project, const char* record_file, const char* component,
                           const char* object, const char* kind, MappingEdits* edits) {
  if (EqualsNoCase(View(kind), "PROJ")) {
    std::string name(View(component));
    DeleteProjectObject(project, name.data(), 0, edits);
    return;
  }
  const std::string type(View(record_file));
  const std::string name(View(component));
  _tv_ld_25(type.c_str(), name.c_str());
  _tv_ld_24(type.c_str(), std::string(View(object)).c_str(), name.c_str());
}

void DeleteComponent(CtvProject* project, const std::string& component, const char* object,
                     const char* kind, MappingEdits* edits) {
  // The report file's name lives in the component's record, which the
  // deletion removes: read it first.
  const std::string report = ReportFileName(component);
  DeleteComponentRecord(project, kProjFile, component.c_str(), object, kind, edits);
  DeleteReportFile(project, report);
  // Held for reading: a deletion creates no record file it does not find.
  for (const char* type : {kReportGenFile, kSizeFile}) {
    HoldIfNeeded load(type);
    _tv_af3_16(type, component.c_str());
  }
}

// Holds "REP_GEN" and "SIZE" loaded for update across the deletion of a
// block's or a list's components, from the first block with components on,
// so that each component does not load and release them again. A file the
// caller holds stays as it is; one loaded here is released with the holder.
// They are held for reading, so that a missing one is not created.
class ComponentRecordFiles {
 public:
  void Hold() {
    if (rep_gen_) return;
    rep_gen_.emplace(kReportGenFile);
    size_.emplace(kSizeFile);
  }

 private:
  std::optional<HoldIfNeeded> rep_gen_;
  std::optional<HoldIfNeeded> size_;
};

int DeleteMappingsForBlock(CtvProject* project, const char* block, const char* object,
                           const char* kind, ComponentRecordFiles* files) {
  const std::string block_key(View(block));
  const std::string names = block_key.empty() ? std::string() : CurrentMapping(block_key).names;
  if (names.empty()) {
    m_printf(kNotDeletedMessage);
    return 0;
  }
  files->Hold();

  // Each component's sized-equipment entry is deleted by itself, unread
  // (deleting a slot that is not there changes nothing): reading the whole
  // list per block would make a remap of a sized project grow with the
  // square of its size.
  const bool any_sized =
      CtvGenericObject(UserInstanceOf(project), kProjFile, kSizedEquipments, 0).IsValid() != 0;
  MappingEdits edits;
  edits.Seed(block_key, names);
  for (const std::string& name : SplitListSkipEmpty(names)) {
    DeleteComponent(project, name, object, kind, &edits);
    if (any_sized) _tv_ld_24(kProjFile, kSizedEquipments, name.c_str());
  }
  edits.Flush();
  return 1;
}

bool IsHierarchyBlock(std::uint32_t user_instance, const std::string& block) {
  CtvGenericObject object(user_instance, kProcFile, block.c_str(), 0);
  if (!object.IsValid()) return false;
  char class_id[kObjectCap] = {};
  if (object.GetValue("__CLASS_ID__", class_id) == 0 || class_id[0] == '\0') return false;
  return std::strtol(class_id, nullptr, 10) == kTvClassHierarchy;
}

// Deletes the mappings of the listed blocks. `path` holds the hierarchy
// blocks being expanded, so a hierarchy that contains itself ends the
// descent instead of recursing without end.
void DeleteMappingsForList(CtvProject* project, const CStrList& blocks,
                           std::vector<std::string>* path, ComponentRecordFiles* files) {
  const int count = blocks.GetLength();
  for (int i = 0; i < count; ++i) {
    const char* item = blocks.GetTextAt(i);
    if (item == nullptr) continue;
    const std::string block(item);
    if (IsHierarchyBlock(UserInstanceOf(project), block)) {
      CtvSimCase sim_case(UserInstanceOf(project), kProcFile, project->ProjectName(),
                          project->ScenarioName(), 0, 4);
      if (!sim_case.IsValid()) continue;
      // A hierarchy met again inside itself is left to the level that
      // reached it first, which deletes its own mapping after its members.
      const bool on_path = std::any_of(path->begin(), path->end(), [&](const std::string& key) {
        return EqualsNoCase(key, block);
      });
      if (on_path) continue;
      CtvSimCaseObject hierarchy(block.c_str(), kTvClassHierarchy, &sim_case, 0);
      CStrList members;
      if (hierarchy.IsValid()) hierarchy.GetUnitOps(members, 1);
      if (members.GetLength() > 0) {
        path->push_back(block);
        DeleteMappingsForList(project, members, path, files);
        path->pop_back();
      }
    }
    DeleteMappingsForBlock(project, block.c_str(), "", kProjectKind, files);
  }
}

}  // namespace

int DeleteBlockMappings(CtvProject& project, const std::string& block) {
  ComponentRecordFiles files;
  return DeleteMappingsForBlock(&project, block.c_str(), "", kProjectKind, &files);
}

void DeleteListMappings(CtvProject& project, const CStrList& blocks) {
  std::vector<std::string> path;
  ComponentRecordFiles files;
  DeleteMappingsForList(&project, blocks, &path, &files);
}

}  // namespace blockmap

// Deletes the mappings of the listed blocks, the members of a hierarchy
// block before the hierarchy block itself. Always 1.
int DeleteAllMappings_for_ListofSimBlock(CtvProject* project, CStrList* blocks) {
  blockmap::GuardVoid([&] {
    if (project == nullptr || blocks == nullptr) return;
    blockmap::DeleteListMappings(*project, *blocks);
  });
  return 1;
}

// Deletes every component mapped from the block, with its sized-equipment
// entry. 1 when the components were processed; 0 (with the message "Could
// not delete mappings succesfully.") when the block is not mapped.
int DeleteAllMappings_for_SimBlock(CtvProject* project, const char* block, const char* object,
                                   char* kind) {
  return blockmap::Guard(0, [&] {
    blockmap::ComponentRecordFiles files;
    return blockmap::DeleteMappingsForBlock(project, block, object, kind, &files);
  });
}

// Deletes one component with its report file and its "REP_GEN" and "SIZE"
// records. 1.
int delete_component2(CtvProject* project, const char* component, const char* object, char* kind) {
  blockmap::GuardVoid([&] {
    blockmap::MappingEdits edits;
    blockmap::DeleteComponent(project, std::string(blockmap::View(component)), object, kind,
                              &edits);
    edits.Flush();
  });
  return 1;
}

// Deletes a project component ("PROJ" kind), or the record object of the
// component and its slot in `object` for any other kind.
void cco_delete_component3(CtvProject* project, const char* record_file, const char* component,
                           const char* object, const char* kind) {
  blockmap::GuardVoid([&] {
    blockmap::MappingEdits edits;
    blockmap::DeleteComponentRecord(project, record_file, component, object, kind, &edits);
    edits.Flush();
  });
}

// Deletes an area (nonzero `area_flag`) or a component, first taking the
// component out of its block's mapping. Nonzero when deleted; 0 when the
// component is not listed in its block's mapping.
int DeleteProjectObject2(CtvProject* project, char* name, int area_flag) {
  return blockmap::Guard(0, [&] {
    blockmap::MappingEdits edits;
    const int deleted = blockmap::DeleteProjectObject(project, name, area_flag, &edits);
    edits.Flush();
    return deleted;
  });
}
