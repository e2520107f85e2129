// The project model: projects, areas, equipment components and library
// items as objects of "proj", a component's link to the simulation case,
// the application tasks that act on them, and the project services
// (directories, current scenario, component names).
//
// A component's object carries "__CLASS_ID__" "1705" and "Area"; an area's
// carries "__CLASS_ID__" "155"; a library item is a component that also
// carries "__LIBRARY_ITEM__" "1". The object "__EQUIPMENT__" lists every
// component and library item (one slot each, in creation order).
#include "host/project.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "estimate_internal.h"
#include "host/costing.h"
#include "host/messages.h"
#include "host/records.h"
#include "host/sizing.h"
#include "host/store.h"
#include "host/workspace.h"
#include "host_internal.h"
#include "record_helpers.h"
#include "store/held_for_update.h"
#include "topology.h"

namespace host::internal {

std::string AreaObjectName(const std::string& area) {
  static constexpr char kPrefix[] = "__AREA__";
  std::string name = area;
  // The designation is the prefix, the flowsheet name and one blank: only
  // that blank goes, so a flowsheet whose own name ends in blanks is found.
  if (name.compare(0, sizeof(kPrefix) - 1, kPrefix) == 0) {
    name.erase(0, sizeof(kPrefix) - 1);
    if (!name.empty() && name.back() == ' ') name.pop_back();
  }
  return name;
}

}  // namespace host::internal

namespace {

using host::internal::kAreaSlot;
using host::internal::kClassSlot;
using host::internal::kProcType;
using host::internal::kProjType;
using host::internal::ReadText;

constexpr std::size_t kModelField = 14;

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// The class of a "proj" object (0 when it has none or does not exist).
int ProjClass(const std::string& name) {
  const std::string text = ReadText(kProjType, name, kClassSlot);
  return text.empty() ? 0 : std::atoi(text.c_str());
}

std::string ModelField(const std::string& name) {
  std::string field = name.substr(0, kModelField);
  field.resize(kModelField, ' ');
  return field;
}

// Creates a component (or library item) object in an area, in one load.
bool CreateComponentObject(const std::string& name, const std::string& area, bool library_item) {
  if (_tv_ld_27(kProjType, name.c_str()) != 0) return false;
  host::internal::HeldForUpdate proj(kProjType);
  if (!proj.ok()) return false;
  _tv_ld_20(kProjType, name.c_str(), "");
  _tv_ld_13(kProjType, name.c_str(), kClassSlot, "1705");
  _tv_ld_13(kProjType, name.c_str(), kAreaSlot, area.c_str());
  if (library_item) _tv_ld_13(kProjType, name.c_str(), host::internal::kLibraryItemSlot, "1");
  _tv_ld_13(kProjType, host::internal::kEquipmentIndex, name.c_str(), area.c_str());
  proj.Release();
  return _tv_ld_27(kProjType, name.c_str()) != 0;
}

bool ScenarioOf(const char* project, const char* scenario) {
  return !IsEmpty(project) && !IsEmpty(scenario) && host::ScenarioExists(project, scenario);
}

// Records each listed component that exists under `object` of "proj".
void RecordComponents(const char* object, const std::vector<std::string>& names,
                      const std::string& value) {
  const host::internal::HeldForUpdate proj(kProjType);
  if (!proj.ok()) return;
  for (const std::string& name : names) {
    if (name.empty() || ProjClass(name) != kTvClassComponent) continue;
    _tv_ld_13(kProjType, object, name.c_str(), value.c_str());
  }
}


// The cost data can be read; says why not through the message function.
bool CostDataReadable() {
  const host::CostData& data = host::CostTables();
  if (data.error.empty()) return true;
  host::Message("Sizing and evaluation need the cost data: " + data.error);
  return false;
}

// Prices each listed component from the size stored on it, at the
// cost-index year of the settings.
bool EvaluateComponents(const std::vector<std::string>& names) {
  if (!CostDataReadable()) return false;
  const host::CostData& data = host::CostTables();
  const int year = host::CostIndexYear();
  if (data.index_by_year.count(year) == 0) {
    host::Message("Cannot evaluate: the cost-index year " + std::to_string(year) +
                  " is not in " + data.path + ".");
    return false;
  }
  const host::AboveRange mode = host::AboveRangeMode();
  host::internal::HeldForUpdate proj(kProjType);
  if (!proj.ok()) return false;
  bool ok = true;
  for (const std::string& name : names) {
    if (name.empty() || ProjClass(name) != kTvClassComponent) continue;
    const host::ComponentSize size = host::ReadEstimate(name).size;
    std::string code = ModelField(name);
    while (!code.empty() && code.back() == ' ') code.pop_back();
    const host::ComponentCost cost =
        host::internal::PriceSize(data, host::CatalogueCosting(code), code, size, year, mode);
    ok = host::internal::WriteCost(name, cost) && ok;
  }
  return proj.Release() && ok;
}

}  // namespace

// ---- CtvProject --------------------------------------------------------------

CtvProject::CtvProject(std::uint32_t user_instance, const char* project, const char* scenario,
                       int /*flag*/, void* /*reserved1*/, void* /*reserved2*/, int /*flag2*/)
    : CtvBaseObject(user_instance, kProjType, project == nullptr ? "" : project),
      project_(project == nullptr ? "" : project),
      scenario_(scenario == nullptr ? "" : scenario) {
  valid_ = ScenarioOf(project, scenario);
}

int CtvProject::GetEquipment(CStrList& list, void* /*reserved*/, int /*flag*/) const {
  if (!valid_) return 0;
  if (_tv_ld_27(kProjType, host::internal::kEquipmentIndex) == 0) {
    // Components written straight into the record file, not through the host.
    for (const std::string& name : host::internal::ObjectsOfClass(kProjType, {kTvClassComponent})) {
      list.Append(name.c_str());
    }
    return 1;
  }
  for (const std::string& name :
       host::internal::SlotNames(kProjType, host::internal::kEquipmentIndex)) {
    if (ProjClass(name) == kTvClassComponent) list.Append(name.c_str());
  }
  return 1;
}

int CtvProject::Evaluate(const char* spec_file, int /*spec_type*/, void* /*r1*/, void* /*r2*/,
                         void* /*r3*/) {
  if (!valid_) return 0;
  CStrList all;
  GetEquipment(all);
  if (!EvaluateComponents(all.Items())) return 0;
  RecordComponents(host::internal::kEvaluatedObject, all.Items(),
                   spec_file == nullptr ? "" : spec_file);
  return 1;
}

// ---- CtvProjectObject ----------------------------------------------------------

CtvProjectObject::CtvProjectObject(const char* name, int class_id, CtvProject* project,
                                   int /*flag*/)
    : CtvValueObject(project == nullptr ? 0 : project->UserInstance(), kProjType,
                     name == nullptr ? "" : name),
      class_id_(class_id) {
  if (project == nullptr || !project->IsValid() || name_.empty()) return;
  project_ = project->ProjectName();
  scenario_ = project->ScenarioName();
  if (class_id == kTvClassArea) name_ = host::internal::AreaObjectName(name_);
  if (name_.empty()) return;
  if (class_id != kTvClassArea && class_id != kTvClassComponent) return;
  valid_ = ProjClass(name_) == class_id;
  if (valid_ && class_id == kTvClassComponent) {
    area_ = ReadText(kProjType, name_, kAreaSlot);
    model_ = ModelField(name_);
  }
}

CtvProjectObject::CtvProjectObject(const char* name, int class_id, CtvProjectObject* area, int flag)
    : CtvValueObject(area == nullptr ? 0 : area->UserInstance(), kProjType,
                     name == nullptr ? "" : name),
      class_id_(class_id) {
  if (area == nullptr || !area->IsValid() || area->ClassId() != kTvClassArea) return;
  if (name_.empty() || class_id != kTvClassComponent) return;
  area_ = area->ObjectName();
  project_ = area->project_;
  scenario_ = area->scenario_;
  if (flag != 0) {
    valid_ = CreateComponentObject(name_, area_, false);
  } else {
    valid_ = ProjClass(name_) == kTvClassComponent &&
             blockmap::EqualsNoCase(ReadText(kProjType, name_, kAreaSlot), area_);
  }
  if (valid_) model_ = ModelField(name_);
}

const char* CtvProjectObject::Model() const {
  return valid_ && class_id_ == kTvClassComponent ? model_.c_str() : nullptr;
}

int CtvProjectObject::Commit() { return valid_ ? 1 : 0; }

int CtvProjectObject::Delete() {
  if (!valid_) return 0;
  host::internal::HeldForUpdate proj(kProjType);
  if (!proj.ok()) return 0;
  _tv_ld_25(kProjType, name_.c_str());
  if (class_id_ == kTvClassComponent) {
    _tv_ld_24(kProjType, host::internal::kEquipmentIndex, name_.c_str());
    _tv_ld_24(kProjType, host::internal::kDataShareObject, name_.c_str());
  }
  proj.Release();
  const bool gone = _tv_ld_27(kProjType, name_.c_str()) == 0;
  if (gone) valid_ = false;
  return gone ? 1 : 0;
}

namespace {
std::string DwgSlot(int index) { return "__DWG_REFERENCE_" + std::to_string(index) + "__"; }
}  // namespace

int CtvProjectObject::GetDwgReferenceObject(int index, CtvString& ref_class,
                                            CtvString& text) const {
  ref_class.Empty();
  text.Empty();
  if (!valid_) return 0;
  const std::string ref = ReadText(kProjType, name_, DwgSlot(index));
  if (ref.empty()) return 0;
  ref_class = "DWG";
  text = ref.c_str();
  return 1;
}

int CtvProjectObject::GetRefObject(int index, char* out, int size) const {
  if (out == nullptr || size <= 0) return 0;
  out[0] = '\0';
  if (!valid_) return 0;
  // The stored reference, or a new one naming the component's block (the
  // drawing that shows the block), or the component itself.
  std::string ref = ReadText(kProjType, name_, DwgSlot(index));
  if (ref.empty()) ref = ReadText(kProjType, name_, host::internal::kUnitOpSlot);
  if (ref.empty()) ref = name_;
  blockmap::CopyBounded(out, static_cast<std::size_t>(size), ref);
  return 1;
}

int CtvProjectObject::SetDwgReferenceObject(int index, const char* text, int /*flag*/) {
  if (!valid_) return 0;
  return SetValue(DwgSlot(index).c_str(), text == nullptr ? "" : text) != 0 ? 1 : 0;
}

// ---- A component's link to the simulation case -------------------------------------

// A component's link to the simulation case: the block it was mapped from
// (by name and unit-op id), its data-share record with the block's topology
// at mapping time, its stream connections and resize requests. A reload
// (reload.cc) moves the links of blocks that it matched to their new names.

namespace {

bool InDataShare(const std::string& component) {
  return CtvGenericSlot(0, kProjType, host::internal::kDataShareObject, component.c_str())
             .IsValid() != 0;
}

bool IsCaseBlock(const std::string& name) {
  if (name.empty()) return false;
  const std::string class_id = ReadText(kProcType, name, host::internal::kClassSlot);
  return class_id == std::to_string(kTvClassBlock) || class_id == std::to_string(kTvClassHierarchy);
}

// The component's block in the case as it is now: found by the recorded
// unit-op id when there is one, else by the recorded name. Empty when the
// block is gone.
std::string CurrentBlock(const std::string& component) {
  const std::string name = ReadText(kProjType, component, host::internal::kUnitOpSlot);
  const std::string id = ReadText(kProjType, component, host::internal::kUnitOpIdSlot);
  if (id.empty()) return IsCaseBlock(name) ? name : std::string();
  const std::string by_id = ReadText(kProcType, host::internal::kUnitOpIds, id);
  if (IsCaseBlock(by_id)) return by_id;
  // A case written without the host's index of ids.
  if (IsCaseBlock(name) && ReadText(kProcType, name, host::internal::kUnitOpGuidSlot) == id) {
    return name;
  }
  return "";
}

}  // namespace

int CtvProjectObject::ReSize(int /*flag*/) {
  if (!valid_ || ClassId() != kTvClassComponent) return 0;
  const std::string text = ReadText(kProjType, host::internal::kResizedObject, name_);
  const int requests = text.empty() ? 0 : std::atoi(text.c_str());
  return _tv_ld_13(kProjType, host::internal::kResizedObject, name_.c_str(),
                   std::to_string(requests + 1).c_str()) != 0
             ? 1
             : 0;
}

int CtvProjectObject::DisconnectStreamsofType(CtvProject* /*project*/, int /*direction*/) {
  if (!valid_ || ClassId() != kTvClassComponent) return 0;
  return _tv_ld_24(kProjType, name_.c_str(), host::internal::kStreamConnectionsSlot) != 0 ? 1 : 0;
}

int CtvProjectObject::HasDataShareRecord() const {
  if (!valid_ || !InDataShare(name_)) return 0;
  return CurrentBlock(name_).empty() ? 0 : 1;
}

int CtvProjectObject::HasTopologyChanged() const {
  if (!valid_ || !InDataShare(name_)) return 0;
  const std::string block = CurrentBlock(name_);
  if (block.empty()) return 0;
  // A case file can mark a block's connections as changed outright.
  if (ReadText(kProcType, block, host::internal::kTopologySlot) == "1") return 1;
  CtvString recorded;
  if (GetValue(host::internal::kDataShareTopologySlot, recorded) == 0) {
    return 0;  // recorded before topologies were kept
  }
  return recorded.str() == host::internal::BlockTopology(block) ? 0 : 1;
}

int CtvProjectObject::GetParentUnitOpName(CtvString& out) const {
  out.Empty();
  if (!valid_) return 0;
  std::string block = CurrentBlock(name_);
  // A block the case no longer has is still named as it was recorded.
  if (block.empty()) block = ReadText(kProjType, name_, host::internal::kUnitOpSlot);
  out = block.c_str();
  return block.empty() ? 0 : 1;
}

int CtvProjectObject::GetParentUnitOpId(CtvString& out) const {
  out.Empty();
  CtvString block;
  if (GetParentUnitOpName(block) == 0) return 0;
  std::string id = ReadText(kProcType, block.str(), host::internal::kUnitOpGuidSlot);
  if (id.empty() && _tv_ld_27(kProcType, block.Text()) == 0) {
    id = ReadText(kProjType, name_, host::internal::kUnitOpIdSlot);
  }
  if (id.empty()) id = block.str();
  out = id.c_str();
  return 1;
}

int CtvProjectObject::SetUnitOp(const char* block) {
  if (!valid_ || block == nullptr) return 0;
  const std::string id = ReadText(kProcType, block, host::internal::kUnitOpGuidSlot);
  host::internal::HeldForUpdate proj(kProjType);
  if (!proj.ok()) return 0;
  _tv_ld_13(kProjType, name_.c_str(), host::internal::kUnitOpSlot, block);
  _tv_ld_13(kProjType, name_.c_str(), host::internal::kUnitOpIdSlot, id.c_str());
  return proj.Release() ? 1 : 0;
}

int CtvProjectObject::AddRecordToBrentaDataShare(void* /*reserved*/) {
  if (!valid_ || ClassId() != kTvClassComponent) return 0;
  const std::string block = ReadText(kProjType, name_, host::internal::kUnitOpSlot);
  const std::string topology = host::internal::BlockTopology(block);
  host::internal::HeldForUpdate proj(kProjType);
  if (!proj.ok()) return 0;
  _tv_ld_13(kProjType, host::internal::kDataShareObject, name_.c_str(), block.c_str());
  _tv_ld_13(kProjType, name_.c_str(), host::internal::kDataShareTopologySlot, topology.c_str());
  _tv_ld_13(kProjType, name_.c_str(), host::internal::kStreamConnectionsSlot, topology.c_str());
  return proj.Release() ? 1 : 0;
}

int CtvProjectObject::SetValueToDatashareRecord(const char* slot, const char* text) {
  if (!valid_ || IsEmpty(slot) || !InDataShare(name_)) return 0;
  const std::string name = std::string("__DATASHARE__") + slot;
  return SetValue(name.c_str(), text == nullptr ? "" : text) != 0 ? 1 : 0;
}

int CtvProjectObject::SetDataShareFlowsheetType(const char* configuration) {
  if (!valid_) return 0;
  return SetValue("__DATASHARE_FLOWSHEET_TYPE__", configuration == nullptr ? "" : configuration);
}

// ---- CtvUCLObject ----------------------------------------------------------------

CtvUCLObject::CtvUCLObject(const char* name, CtvProjectObject* area, int flag)
    : CtvValueObject(area == nullptr ? 0 : area->UserInstance(), kProjType,
                     name == nullptr ? "" : name) {
  if (area == nullptr || !area->IsValid() || area->ClassId() != kTvClassArea) return;
  if (name_.empty()) return;
  area_ = area->ObjectName();
  if (flag != 0) {
    valid_ = CreateComponentObject(name_, area_, true);
  } else {
    valid_ = ProjClass(name_) == kTvClassComponent &&
             !ReadText(kProjType, name_, host::internal::kLibraryItemSlot).empty();
  }
}

int CtvUCLObject::Commit() { return valid_ ? 1 : 0; }

// ---- Application tasks ------------------------------------------------------------

int CtvAppTasks::Sizing(HWND /*window*/, std::uint32_t /*user_instance*/, const char* project,
                        const char* scenario, CStrList* components, int /*flag*/) {
  if (components == nullptr || !ScenarioOf(project, scenario)) return 0;
  if (!CostDataReadable()) return 0;
  bool ok = true;
  {
    host::internal::HeldForUpdate proj(kProjType);
    if (!proj.ok()) return 0;
    for (const std::string& name : components->Items()) {
      if (name.empty() || ProjClass(name) != kTvClassComponent) continue;
      host::ComponentSize size;
      if (host::internal::TakeLeftOut(name)) {
        size.status = host::ComponentSize::Status::kLeftOut;
        size.reason = "left out at the selection review";
      } else {
        size = host::SizeComponent(name);
      }
      ok = host::internal::WriteSize(name, size) && ok;
    }
    ok = proj.Release() && ok;
  }
  host::internal::ForgetLeftOut();
  if (!ok) return 0;
  RecordComponents(host::internal::kSizedObject, components->Items(), "1");
  return 1;
}

int CtvAppTasks::EvaluateEquipments(const char* project, const char* scenario, CStrList* components,
                                    int /*class_id*/, const char* spec_file) {
  if (components == nullptr || !ScenarioOf(project, scenario)) return 0;
  if (!EvaluateComponents(components->Items())) return 0;
  RecordComponents(host::internal::kEvaluatedObject, components->Items(),
                   spec_file == nullptr ? "" : spec_file);
  return 1;
}

// ---- Project services ---------------------------------------------------------------

namespace {

// Copies a directory into a caller buffer; a directory that does not fit
// whole is not given at all (a cut path names another place).
int CopyDirectory(const std::string& dir, char* out, std::size_t cap) {
  if (out == nullptr || cap == 0) return 0;
  if (dir.empty() || !blockmap::CopyBounded(out, cap, dir)) {
    out[0] = '\0';
    return 0;
  }
  return 1;
}

}  // namespace

int CtvVRXLib::GetProjectDir(const char* project, char* out, int /*flag*/, const char* scenario,
                             int /*flag2*/) {
  constexpr std::size_t kDirCap = 260;
  if (!ScenarioOf(project, scenario)) return CopyDirectory("", out, kDirCap);
  return CopyDirectory(host::ScenarioDirectory(project, scenario), out, kDirCap);
}

int tvGetProjectDir(const char* project, const char* scenario, char* out, int size) {
  if (size <= 0) return 0;
  const std::size_t cap = static_cast<std::size_t>(size);
  if (!ScenarioOf(project, scenario)) return CopyDirectory("", out, cap);
  return CopyDirectory(host::ScenarioDirectory(project, scenario), out, cap);
}

int CtvVRXLib::GetCurrentProjectScenario(char* project, char* scenario) {
  constexpr std::size_t kNameCap = 256;
  const std::string p = host::CurrentProject();
  const std::string s = host::CurrentScenario();
  blockmap::CopyBounded(project, kNameCap, p);
  blockmap::CopyBounded(scenario, kNameCap, s);
  return p.empty() ? 0 : 1;
}

int CtvVRXLib::NamesGenerateNewCompName(const char* /*kind*/, const char* /*area*/, char* name,
                                        int /*flag*/, CtvProject* /*project*/) {
  constexpr std::size_t kNameCap = 512;
  if (name == nullptr) return 0;
  const std::string proposed(name, blockmap::BoundedLength(name, kNameCap - 1));
  if (proposed.empty()) return 0;
  if (_tv_ld_27(kProjType, proposed.c_str()) == 0) {
    blockmap::CopyBounded(name, kNameCap, proposed);
    return 1;
  }
  // The smallest free "_<n>", n from 2. A name too long for the suffix is
  // cut in its name part, never in the 14-character model field.
  for (int n = 2; n < 1000000; ++n) {
    const std::string suffix = "_" + std::to_string(n);
    std::string base = proposed;
    const std::size_t room = kNameCap - 1 - suffix.size();
    if (base.size() > room) base.resize(std::max(room, std::min(kModelField, base.size())));
    const std::string candidate = base + suffix;
    if (candidate.size() > kNameCap - 1) return 0;
    if (_tv_ld_27(kProjType, candidate.c_str()) == 0) {
      blockmap::CopyBounded(name, kNameCap, candidate);
      return 1;
    }
  }
  return 0;
}

// The answers are kept per model while the catalogue's file stamp stays the
// same: a mapping run asks for every component of every block.
int CtvVRXLib::tlm_map_is_premap_item(const char* /*block*/, const char* model) {
  if (IsEmpty(model)) return 0;
  const std::string catalogue = host::internal::CatalogueType();
  if (catalogue.empty()) return 0;
  struct Answers {
    std::string catalogue;
    std::uint64_t stamp = 0;
    std::unordered_map<std::string, bool> by_model;  // upper-case model
  };
  static Answers answers;
  const std::uint64_t stamp = RecordFileStamp(catalogue.c_str());
  if (answers.catalogue != catalogue || answers.stamp != stamp)
    answers = Answers{catalogue, stamp, {}};
  const std::string key = blockmap::ToUpperAscii(model);
  auto it = answers.by_model.find(key);
  if (it == answers.by_model.end()) {
    it = answers.by_model.emplace(key, !ReadText(catalogue, "Configurations", model).empty()).first;
  }
  return it->second ? 1 : 0;
}

int CtvVRXLib::tlm_map2_get_last_suffix(const char* name, char* suffix) {
  constexpr std::size_t kSuffixCap = 128;
  if (suffix == nullptr) return 0;
  const std::string text = blockmap::View(name).empty() ? "" : std::string(name);
  std::string last;
  const std::size_t hyphen = text.rfind('-');
  if (hyphen != std::string::npos) {
    last = text.substr(hyphen + 1);
  } else if (text.size() > kModelField) {
    last = text.substr(kModelField);
  }
  blockmap::CopyBounded(suffix, kSuffixCap, last);
  return name == nullptr ? 0 : 1;
}
