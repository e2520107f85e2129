// Internals shared by the project-model files of libblockmap_host: the
// names of the host's bookkeeping objects, state resets and small helpers
// (their shared reads are in record_helpers.h).
#ifndef BLOCKMAP_HOST_HOST_INTERNAL_H_
#define BLOCKMAP_HOST_HOST_INTERNAL_H_

#include <string>
#include <vector>

namespace host::internal {

// ---- Bookkeeping objects and slots -------------------------------------------

// "proj": components, areas and library items are objects named by their
// names; these hold the host's own lists.
inline constexpr char kProjType[] = "proj";
inline constexpr char kEquipmentIndex[] = "__EQUIPMENT__";   // slot per component
inline constexpr char kDataShareObject[] = "__DATASHARE__";  // slot per component = block
inline constexpr char kSizedObject[] = "Sized Equipments";   // slot per sized component
inline constexpr char kEvaluatedObject[] = "Evaluated Equipments";
inline constexpr char kClassSlot[] = "__CLASS_ID__";
inline constexpr char kAreaSlot[] = "Area";
inline constexpr char kLibraryItemSlot[] = "__LIBRARY_ITEM__";
inline constexpr char kUnitOpSlot[] = "__UNITOP__";
inline constexpr char kUnitOpIdSlot[] = "__UNITOP_ID__";
// A component's data-share record: its slot in kDataShareObject, the block
// (kUnitOpSlot, kUnitOpIdSlot) and the block's topology when it was mapped.
inline constexpr char kDataShareTopologySlot[] = "__DATASHARE_TOPOLOGY__";
// The component's own stream connections (removed by DisconnectStreamsofType).
inline constexpr char kStreamConnectionsSlot[] = "__STREAM_CONNECTIONS__";
inline constexpr char kResizedObject[] = "Resized Equipments";  // slot per resize request

// "proc": the simulation case.
inline constexpr char kProcType[] = "proc";
inline constexpr char kCaseIndex[] = "__SIMCASE__";     // slots "Blocks", "Objects"
inline constexpr char kUnitOpIds[] = "__UNITOP_IDS__";  // slot per unit-op id = block
inline constexpr char kMembersSlot[] = "__MEMBERS__";
inline constexpr char kPortPrefix[] = "__PORT__";
inline constexpr char kFlowsheetSlot[] = "__PARENT_FLOWSHEET__";
inline constexpr char kUnitOpGuidSlot[] = "__UNITOP_GUID";
inline constexpr char kTopologySlot[] = "__TOPOLOGY_CHANGED__";
inline constexpr char kMiscArea[] = "Miscellaneous Flowsheet Area";
// Reload bookkeeping in "proc" (docs/case-format.md): the pending reload and
// the reload marks.
inline constexpr char kReloadObject[] = "__RELOAD__";
inline constexpr char kReloadOtherMarks[] = "_other_object_";
inline constexpr char kReloadParentMarks[] = "_parent_object_";

// "dispmap": the display-name registry of the scenario.
inline constexpr char kDisplayType[] = "dispmap";
inline constexpr char kDisplayNames[] = "Display Names";           // AddNode
inline constexpr char kCaseDisplayNames[] = "Case Display Names";  // case import

// ---- State ----------------------------------------------------------------------

void ResetSettingsState();
void ResetServicesState();

// An installation directory ("SystemCacheDir", "SourceDir"); empty when
// unknown.
std::string InstallDir(const std::string& name);
// The record-file type of the catalogue and of the resize filter.
std::string CatalogueType();
std::string FilterType();
// The equipment catalogue's type, "<SystemCacheDir>\\EQUIPMENT".
std::string EquipmentType();
// True from a reload of the current scenario's case until the next mapping
// run ends (the mark is set by the reload, read in simcase.cc).
bool ReloadPending();

// ---- Helpers -------------------------------------------------------------------------

// The proc object of an area designation ("__AREA__<name> " or "<name>").
std::string AreaObjectName(const std::string& area);

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_HOST_INTERNAL_H_
