// The names and capacities the session's sources use: those of the
// mapping records come from records/vocabulary.h; the ones below belong to
// the session alone (its stored options, the block slots it reads, its
// buffers).
#ifndef BLOCKMAP_SESSION_VOCABULARY_H_
#define BLOCKMAP_SESSION_VOCABULARY_H_

#include <cstddef>

#include "records/vocabulary.h"

namespace blockmap::session {

// Record files and objects of the mapping records.
inline constexpr const auto& kProc = blockmap::kProcFile;
inline constexpr const auto& kProjmap = blockmap::kProjmapFile;
inline constexpr const auto& kMap = blockmap::kMapFile;
inline constexpr const auto& kProj = blockmap::kProjFile;
using blockmap::kDoNotMap;
using blockmap::kLastMappedIds;
using blockmap::kLastMappedNames;
using blockmap::kLastMappedNotToMap;
using blockmap::kModelField;
using blockmap::kProjectKind;

// The stored options: object "Project Information" of "projinfo" in the
// project directory, and the per-user setting of the sizing review.
inline constexpr char kProjinfo[] = "projinfo";
inline constexpr char kProjectInformation[] = "Project Information";
inline constexpr char kMapAndSelectSlot[] = "Map and select";
inline constexpr char kMultipleComponentsSlot[] = "Map to multiple components";
inline constexpr char kMapAndEvaluateSlot[] = "Map and Evaluate";
inline constexpr char kReviewSizingSlot[] = "Review sizing selection";
inline constexpr char kMapBasisSlot[] = "Map basis";
inline constexpr char kSettingsSection[] = "Settings\\Process";
inline constexpr char kSizingSelectionSetting[] = "SizingSelection";
// ("proc", "equipment information"), slot "user interaction".
inline constexpr char kEquipmentInformation[] = "equipment information";
inline constexpr char kUserInteractionSlot[] = "user interaction";

// Objects and slots of "proc" that the gathering reads.
inline constexpr char kSubstituteParent[] = "_substitute_parent_object_";
inline constexpr char kSubstitutePrefix[] = "__&&_substitute___";
inline constexpr char kUnitOpGuidSlot[] = "__UNITOP_GUID";
inline constexpr char kHideSlot[] = "HIDE DURING MAP";
inline constexpr char kClassIdSlot[] = "__CLASS_ID__";

// Block models and area designations.
inline constexpr char kConnectModel[] = "CONNECT";
inline constexpr char kAreaPrefix[] = "__AREA__";
inline constexpr char kOtherObject[] = "_other_object_";
inline constexpr char kMiscellaneousArea[] = "Miscellaneous Flowsheet Area";

// Simulation-case handles are opened with these flags.
inline constexpr int kSimCaseFlag = 0;
inline constexpr int kSimulatorType = 4;

// Buffer capacities (terminator included).
inline constexpr std::size_t kListCap = blockmap::kLongListCap;       // target and display lists
inline constexpr std::size_t kNameCap = blockmap::kConfigurationCap;  // a flag text read
inline constexpr std::size_t kLongNameCap = blockmap::kTextCap;   // names in the last-mapping pass
inline constexpr std::size_t kLineCap = blockmap::kTextCap;       // one display line
inline constexpr std::size_t kAreaCap = blockmap::kTextCap;       // area designation
inline constexpr std::size_t kModelNameCap = blockmap::kTextCap;  // a simulator model name
inline constexpr std::size_t kPathCap = 260;   // the project directory and the "projinfo" path
inline constexpr std::size_t kTitleCap = 256;  // the options dialog's title

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_VOCABULARY_H_
