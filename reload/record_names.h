// The record files, objects and capacities that reload reconciliation reads
// and writes (internal to reload/).
#ifndef BLOCKMAP_RELOAD_RECORD_NAMES_H_
#define BLOCKMAP_RELOAD_RECORD_NAMES_H_

#include <cstddef>

#include "records/vocabulary.h"

namespace blockmap::reload {

inline constexpr char kProjmap[] = "projmap";
inline constexpr char kMap[] = "map";
inline constexpr char kProc[] = "proc";
inline constexpr char kProj[] = "proj";
inline constexpr char kMappedNames[] = "Mapped Names (Source-TALVEK)";
inline constexpr char kMappedConfigurations[] = "Mapped Configurations";
inline constexpr char kLastNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
inline constexpr char kLastConfigurations[] = "Last Mapping Mapped Configurations";
inline constexpr char kLastIds[] = "Last Mapping Mapped Ids";
inline constexpr char kOtherMarks[] = "_other_object_";
inline constexpr char kParentMarks[] = "_parent_object_";
inline constexpr char kMainColumnModel[] = "REFINECOL";
inline constexpr char kMainColumnMark[] = "- MAIN COLUMN";
inline constexpr char kMainColumnSuffix[] = " - MAIN COLUMN";

inline constexpr std::size_t kTypeCap = 256;         // a record-file name
inline constexpr std::size_t kComponentCap = 512;    // a component name (511 characters)
inline constexpr std::size_t kBlockCap = 512;        // a block name in do_repremap
inline constexpr std::size_t kKeyCap = 256;  // block keys, unit-op ids and component names of re-keying
inline constexpr std::size_t kModelCodeCap = 64;     // an equipment model code
inline constexpr std::size_t kInstallDirCap = 512;   // VRXRegGetInstallDir
inline constexpr std::size_t kConfigurationCap = 256;

}  // namespace blockmap::reload

#endif  // BLOCKMAP_RELOAD_RECORD_NAMES_H_
