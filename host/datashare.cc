// A component's link to the simulation case: the block it was mapped from
// (by name and unit-op id), its data-share record with the block's topology
// at mapping time, its stream connections and resize requests. A reload
// (reload.cc) moves the links of blocks that it matched to their new names.
#include <cstdlib>
#include <string>

#include "held_for_update.h"
#include "host/project.h"
#include "host/records.h"
#include "host/store.h"
#include "host_internal.h"
#include "record_file.h"
#include "topology.h"

namespace {

using host::internal::kProcType;
using host::internal::kProjType;
using host::internal::ReadText;

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

bool InDataShare(const std::string& component) {
  return host::rf::ReadSlot(kProjType, host::internal::kDataShareObject, component).has_value();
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
  const auto recorded =
      host::rf::ReadSlot(kProjType, name_, host::internal::kDataShareTopologySlot);
  if (!recorded) return 0;  // recorded before topologies were kept
  return recorded->AsText() == host::internal::BlockTopology(block) ? 0 : 1;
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
