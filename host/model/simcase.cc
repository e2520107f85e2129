// The simulation case: blocks, hierarchy blocks and streams as objects of
// "proc" (see docs/case-format.md), their ports and connected streams, and
// the stored block mappings.
#include "host/simcase.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/project.h"
#include "host/records.h"
#include "host/store.h"
#include "host/workspace.h"
#include "host_internal.h"
#include "record_helpers.h"

namespace {

using host::internal::kProcType;
using host::internal::ReadText;

bool IsEmpty(const char* text) { return text == nullptr || *text == '\0'; }

// A block's flag slot as "1" / "0".
int ReadFlag(const std::string& block, const char* slot) {
  return ReadText(kProcType, block, slot) == "1" ? 1 : 0;
}

}  // namespace

namespace host::internal {

// The reload's pending mark lives in "proc" beside the case it changed.
bool ReloadPending() { return ReadText(kProcType, kReloadObject, "Pending") == "1"; }

}  // namespace host::internal

// ---- CtvSimCase ------------------------------------------------------------------

CtvSimCase::CtvSimCase(std::uint32_t user_instance, const char* /*object_type*/,
                       const char* project, const char* scenario, int /*flag*/,
                       int /*simulator_type*/)
    : CtvBaseObject(user_instance, kProcType, project == nullptr ? "" : project),
      project_(project == nullptr ? "" : project),
      scenario_(scenario == nullptr ? "" : scenario) {
  valid_ = !project_.empty() && !scenario_.empty() && host::ScenarioExists(project_, scenario_);
}

int CtvSimCase::GetUnitOps(CStrList& list) const {
  if (!valid_) return 0;
  // A case written straight into "proc", not by the importer, has no index.
  const std::vector<std::string> blocks =
      _tv_ld_27(kProcType, host::internal::kCaseIndex) != 0
          ? host::internal::ReadItems(kProcType, host::internal::kCaseIndex, "Blocks")
          : host::internal::ObjectsOfClass(kProcType, {kTvClassBlock, kTvClassHierarchy});
  for (const std::string& block : blocks) list.Append(block.c_str());
  return 1;
}

// ---- Connectors ------------------------------------------------------------------

std::unique_ptr<CtvConnector> CtvConnectorInfoNode::InstantiateConnector(CtvSimCase* /*sim_case*/,
                                                                         int /*flag*/) const {
  return std::make_unique<CtvConnector>(streams_);
}

int CtvConnector::GetConnectedInfo(CtvObjectInfoNode* node) const {
  if (node == nullptr) return 0;
  node->SetObjectName(streams_.empty() ? std::string() : streams_.front());
  return streams_.empty() ? 0 : 1;
}

CtvConnectorInfoNode* CtvConnectorList::GetAt(int index) {
  if (index < 0 || index >= GetLength()) return nullptr;
  return &nodes_[static_cast<std::size_t>(index)];
}

// ---- CtvItemObject ---------------------------------------------------------------

int CtvItemObject::Exists() const {
  if (name_.empty()) return 0;
  return _tv_ld_27(type_.c_str(), name_.c_str()) != 0 ? 1 : 0;
}

std::unique_ptr<CtvConnectorList> CtvItemObject::GetConnectors(int /*direction*/, int /*flag*/,
                                                               const char* name_filter) const {
  if (name_.empty()) return nullptr;
  const std::string prefix = host::internal::kPortPrefix;
  auto list = std::make_unique<CtvConnectorList>();
  for (const std::string& slot : host::internal::SlotNames(type_, name_)) {
    if (slot.size() <= prefix.size() ||
        !blockmap::EqualsNoCase(std::string_view(slot).substr(0, prefix.size()), prefix)) {
      continue;
    }
    std::string port = slot.substr(prefix.size());
    if (!IsEmpty(name_filter) && !blockmap::EqualsNoCase(port, name_filter)) continue;
    CtvSlot value;
    GetValue(slot.c_str(), value);
    list->Add(CtvConnectorInfoNode(name_, std::move(port), value.List().Items()));
  }
  if (list->GetLength() == 0) return nullptr;
  return list;
}

// ---- CtvSimCaseObject ------------------------------------------------------------

CtvSimCaseObject::CtvSimCaseObject(const char* name, int class_id, CtvSimCase* sim_case,
                                   int /*flag*/)
    : CtvItemObject(sim_case == nullptr ? 0 : sim_case->UserInstance(), kProcType,
                    name == nullptr ? "" : name),
      class_id_(class_id) {
  if (sim_case == nullptr || !sim_case->IsValid() || name_.empty()) return;
  const std::string text = ReadText(kProcType, name_, host::internal::kClassSlot);
  valid_ = !text.empty() && std::atoi(text.c_str()) == class_id;
}

int CtvSimCaseObject::GetUnitOps(CStrList& list, int /*flag*/) const {
  if (!valid_) return 0;
  int count = 0;
  for (const std::string& member :
       host::internal::ReadItems(kProcType, name_, host::internal::kMembersSlot)) {
    list.Append(member.c_str());
    ++count;
  }
  return count;
}

int CtvSimCaseObject::GetDatashareMapflag() const {
  return valid_ ? ReadFlag(name_, "__DATASHARE_MAPFLAG__") : 0;
}

int CtvSimCaseObject::SetDatashareMapflag(int flag) {
  if (!valid_) return 0;
  return SetValue("__DATASHARE_MAPFLAG__", flag != 0 ? "1" : "0") != 0 ? 1 : 0;
}

int CtvSimCaseObject::SetBdsMappingFlag(int flag) {
  if (!valid_) return 0;
  return SetValue("__BDS_MAPPING_FLAG__", flag != 0 ? "1" : "0") != 0 ? 1 : 0;
}

int CtvSimCaseObject::RemoveSubflowsheetFromDataShare(const char* targets) {
  if (!valid_) return 0;
  return SetValue("__DATASHARE_REMOVED__", targets == nullptr ? "" : targets) != 0 ? 1 : 0;
}

int CtvSimCaseObject::GetParentFlowsheet(char* out, std::size_t out_cap) const {
  const std::string flowsheet =
      valid_ ? ReadText(kProcType, name_, host::internal::kFlowsheetSlot) : std::string();
  blockmap::CopyBounded(out, out_cap, flowsheet);
  return flowsheet.empty() ? 0 : 1;
}

// ---- CtvSimulationOp -------------------------------------------------------------

namespace {
constexpr char kLastMappedNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
constexpr char kLastMappedConfigurations[] = "Last Mapping Mapped Configurations";
}  // namespace

CtvSimulationOp::CtvSimulationOp(std::uint32_t user_instance, const char* type, const char* block,
                                 int /*flag*/)
    : CtvValueObject(user_instance, IsEmpty(type) ? kProcType : type,
                     block == nullptr ? "" : block) {
  valid_ = !name_.empty() && _tv_ld_27(type_.c_str(), name_.c_str()) != 0;
}

int CtvSimulationOp::GetEEMapping(CtvString& mapping, char* configuration,
                                  std::size_t configuration_cap) const {
  mapping.Empty();
  blockmap::CopyBounded(configuration, configuration_cap, "");
  if (!valid_) return 0;
  // Once the block has been mapped, the simulator side carries the entries
  // of its last mapping whose components are still linked to it in the
  // data share; before that, the mapping the case came in with. A link
  // names the block the component belongs to now: after a reload renamed
  // or swapped blocks, the entries recorded under this name may belong to
  // another block, and those are not this block's mapping.
  CtvString last;
  if (CtvGenericObject(0, "map", kLastMappedNames, 1).GetValue(name_.c_str(), last) != 0) {
    std::vector<std::string> linked;
    const CtvGenericObject links(0, host::internal::kProjType, host::internal::kDataShareObject, 0);
    for (const std::string& entry : blockmap::SplitListSkipEmpty(last.str())) {
      CtvString block;
      if (links.GetValue(entry.c_str(), block) != 0 && blockmap::EqualsNoCase(block.str(), name_)) {
        linked.push_back(entry);
      }
    }
    mapping = blockmap::JoinList(linked).c_str();
    blockmap::CopyBounded(configuration, configuration_cap,
                          ReadText("map", kLastMappedConfigurations, name_));
    return 1;
  }
  mapping = ReadText(type_, name_, "__EE_MAPPING__").c_str();
  blockmap::CopyBounded(configuration, configuration_cap, ReadText(type_, name_, "__EE_CONFIG__"));
  return 1;
}
