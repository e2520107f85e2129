// The shared vocabulary of the mapping records: record-file types, object
// and slot names, the 14-character model field and the capacities of the
// buffers that texts travel in. The module, the command, the fuzz targets
// and the test helpers all name these through this header, so a name is
// spelled once and a change is one edit. docs/record-files.md describes the
// files.
#ifndef BLOCKMAP_RECORDS_VOCABULARY_H_
#define BLOCKMAP_RECORDS_VOCABULARY_H_

#include <cstddef>

namespace blockmap {

// ---- Record-file types ---------------------------------------------------------

inline constexpr char kProcFile[] = "proc";          // simulator blocks, streams, named lists
inline constexpr char kProjFile[] = "proj";          // areas, components, library items
inline constexpr char kProjmapFile[] = "projmap";    // current mapping of every block
inline constexpr char kMapFile[] = "map";            // last mapping and default-mapping table
inline constexpr char kPremapFile[] = "vrxproc";     // premap records
inline constexpr char kPreviewFile[] = "MAPPREVW";   // the mapping preview
inline constexpr char kReportGenFile[] = "REP_GEN";  // report records of components
inline constexpr char kSizeFile[] = "SIZE";          // sizing records of components
// Read-only files of the system cache directory ("<dir>\MAP_CFG").
inline constexpr char kSystemCacheDirSetting[] = "SystemCacheDir";
inline constexpr char kCatalogueName[] = "MAP_CFG";
inline constexpr char kResizeFilterName[] = "m_filter";
// The equipment catalogue: "<dir>\EQUIPMENT" built in, and the scenario's
// own "EQUIPMENT" for a project's codes.
inline constexpr char kEquipmentCatalogueName[] = "EQUIPMENT";

// ---- Objects -------------------------------------------------------------------

// "projmap": slot per block key.
inline constexpr char kMappedNames[] = "Mapped Names (Source-TALVEK)";
inline constexpr char kMappedConfigurations[] = "Mapped Configurations";
// "map": slot per block key.
inline constexpr char kLastMappedNames[] = "Last Mapping Mapped Names (Source-TALVEK)";
inline constexpr char kLastMappedConfigurations[] = "Last Mapping Mapped Configurations";
inline constexpr char kLastMappedTargetAreas[] = "Last Mapping Mapped Target Areas";
// "map": slot per block key, present while the block's last commit marked
// it not to be mapped (its last-mapping slot then holds the empty text).
inline constexpr char kLastMappedNotToMap[] = "Last Mapping Not To Map";
// "map": slot per unit-op key, the block's display name at its last commit.
inline constexpr char kLastMappedIds[] = "Last Mapping Mapped Ids";
// "map": the default-mapping table, slot per simulator model.
inline constexpr char kDefaultModels[] = "Mapped Models (Source-TALVEK)";
inline constexpr char kSimulationModels[] = "Simulation Models";
// "projmap": present once the project's mapping records are in their
// current form (written by a mapping run, read by reload processing).
inline constexpr char kMapUpdate[] = "MAP_UPDATE";
// The catalogue: slot per simulator model.
inline constexpr char kConfigurations[] = "Configurations";
inline constexpr char kConfigurationsDefaultMapping[] = "Configurations Default Mapping";
// "proj": slot per sized component.
inline constexpr char kSizedEquipments[] = "Sized Equipments";
// "vrxproc": "PREMAP#<block>" (slot per premapped component suffix) and
// "PREMAP#<block>-configure".
inline constexpr char kPremapPrefix[] = "PREMAP#";
inline constexpr char kPremapConfigureSuffix[] = "-configure";
// A reloaded case's marks, in the record file the host names ("proc").
inline constexpr char kReloadOtherMarks[] = "_other_object_";
inline constexpr char kReloadParentMarks[] = "_parent_object_";

// ---- Slots ---------------------------------------------------------------------

inline constexpr char kItemModelSlot[] = "ITEM MODEL";  // block: simulator model
// block: the configuration its simulator data give it (a column by what it has)
inline constexpr char kBlockConfigurationSlot[] = "CONFIGURATION";
inline constexpr char kBlockTypeSlot[] = "Type";  // component: block it was mapped from
inline constexpr char kDisplayNameSlot[] = "Display Name";
inline constexpr char kConfigureSlot[] = "configure";  // premap: configuration
inline constexpr char kUpdateSlot[] = "update";        // premap: "yes" to premap again
inline constexpr char kEquipmentSlot[] = "Equipment";  // configuration: its equipment
inline constexpr char kEquipmentDisplaySlot[] = "Equipment Display Name";
inline constexpr char kReportFileSlot[] = "ITEM COSTS REPORT FILE";

// The kind argument that makes the mapping functions work on project
// components (any other kind works on record objects).
inline constexpr char kProjectKind[] = "PROJ";

// The reserved target of a block that is not to be mapped.
inline constexpr char kDoNotMap[] = "_DO_NOT_MAP";

// ---- Target entries --------------------------------------------------------------

// A target entry and a component name begin with the equipment model code
// padded to this many characters.
inline constexpr std::size_t kModelField = 14;

// ---- Buffer capacities (terminator included) ------------------------------------

// A component name; a premap or trim entry and a name suffix.
inline constexpr std::size_t kComponentCap = 128;
// A configuration name, a premap configuration, the catalogue's path.
inline constexpr std::size_t kConfigurationCap = 256;
// A project or scenario name as the host gives it.
inline constexpr std::size_t kProjectNameCap = 256;
// A target entry, a simulator model name, an area, a display text.
inline constexpr std::size_t kTextCap = 512;
// The list of map2_get_rest_config2.
inline constexpr std::size_t kRestListCap = 1024;
// The name of a block's per-section list (a slot of the block).
inline constexpr std::size_t kListNameCap = 1024;
// A proposed target list, a model list, a last mapping, a trimmed map list.
inline constexpr std::size_t kListCap = 2048;
// Mapped names, a named target list, the premap's target list.
inline constexpr std::size_t kNamesCap = 4096;
// The premap-trimmed target list; the supported-model names.
inline constexpr std::size_t kLongListCap = 6144;

}  // namespace blockmap

#endif  // BLOCKMAP_RECORDS_VOCABULARY_H_
