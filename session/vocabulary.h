// Record-file types, object and slot names, texts and buffer capacities
// that the session's sources share.
#ifndef BLOCKMAP_SESSION_VOCABULARY_H_
#define BLOCKMAP_SESSION_VOCABULARY_H_

#include <cstddef>

namespace blockmap::session {

// Record-file types.
inline constexpr char kProc[] = "proc";
inline constexpr char kProj[] = "proj";
inline constexpr char kProjmap[] = "projmap";
inline constexpr char kMap[] = "map";
inline constexpr char kProjinfo[] = "projinfo";

// Last-mapping objects of "map".
inline constexpr char kLastMappedNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
inline constexpr char kLastMappedIds[] = "Last Mapping Mapped Ids";

// Objects and slots of "proc".
inline constexpr char kSubstituteParent[] = "_substitute_parent_object_";
inline constexpr char kSubstitutePrefix[] = "__&&_substitute___";
inline constexpr char kUnitOpGuidSlot[] = "__UNITOP_GUID";
inline constexpr char kHideSlot[] = "HIDE DURING MAP";
inline constexpr char kClassIdSlot[] = "__CLASS_ID__";
inline constexpr char kEquipmentInformation[] = "equipment information";
inline constexpr char kUserInteractionSlot[] = "user interaction";

// Stored options: object "Project Information" of the project directory's
// "projinfo", and the per-user setting of the sizing review.
inline constexpr char kProjectInformation[] = "Project Information";
inline constexpr char kMapAndSelectSlot[] = "Map and select";
inline constexpr char kMultipleComponentsSlot[] = "Map to multiple components";
inline constexpr char kMapAndEvaluateSlot[] = "Map and Evaluate";
inline constexpr char kReviewSizingSlot[] = "Review sizing selection";
inline constexpr char kMapBasisSlot[] = "Map basis";
inline constexpr char kSettingsSection[] = "Settings\\Process";
inline constexpr char kSizingSelectionSetting[] = "SizingSelection";

// Block models and texts.
inline constexpr char kConnectModel[] = "CONNECT";
inline constexpr char kDoNotMap[] = "_DO_NOT_MAP";
inline constexpr char kAreaPrefix[] = "__AREA__";
inline constexpr char kOtherObject[] = "_other_object_";
inline constexpr char kMiscellaneousArea[] = "Miscellaneous Flowsheet Area";
inline constexpr char kProjectKind[] = "PROJ";

// Simulation-case handles are opened with these flags.
inline constexpr int kSimCaseFlag = 0;
inline constexpr int kSimulatorType = 4;

// Width of the equipment-model field that begins every target entry.
inline constexpr std::size_t kModelField = 14;

// Buffer capacities (terminator included).
inline constexpr std::size_t kListCap = 6144;      // target and display lists
inline constexpr std::size_t kNameCap = 256;       // block, model, key, configuration
inline constexpr std::size_t kLongNameCap = 512;   // names in the last-mapping pass
inline constexpr std::size_t kLineCap = 512;       // one display line
inline constexpr std::size_t kAreaCap = 512;       // area designation
inline constexpr std::size_t kModelNameCap = 512;  // what GetSimModelName writes
inline constexpr std::size_t kPathCap = 260;       // the project directory and "projinfo" path
inline constexpr std::size_t kTitleCap = 256;      // dialog title

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_VOCABULARY_H_
