// The mapping preview's record-file functions: writing a block into a
// preview record file, reading it back, and keeping the mapping record file
// ("projmap") present with its "Mapped Areas" saved.
//
// A preview record file holds five objects, each with one slot per block
// named by the block name: "Simulation Models" (empty text; lists the
// block), "Mapped Models (Source-TALVEK)" (for a configuration model its
// configuration first, then the target entries; "_DO_NOT_MAP" for a block
// not to be mapped), "Mapped Configurations" and "Mapped Areas" (created
// empty) and "Mapped Display Names" (one display name per target entry).
#ifndef BLOCKMAP_PREVIEW_H_
#define BLOCKMAP_PREVIEW_H_

#include <cstddef>

#include "blockmap/export.h"

namespace blockmap {

// Capacities of the preview's read-back buffers (terminator included).
inline constexpr std::size_t kPreviewNameCap = 256;     // block, configuration
inline constexpr std::size_t kPreviewWriteCap = 2048;   // models text written
inline constexpr std::size_t kPreviewReadCap = 4096;    // models text read
inline constexpr std::size_t kPreviewListCap = 6144;    // targets, display names

// The five objects of a preview record file, in creation order.
inline constexpr char kPreviewBlocks[] = "Simulation Models";
inline constexpr char kPreviewModels[] = "Mapped Models (Source-TALVEK)";
inline constexpr char kPreviewConfigurations[] = "Mapped Configurations";
inline constexpr char kPreviewAreas[] = "Mapped Areas";
inline constexpr char kPreviewDisplays[] = "Mapped Display Names";
inline constexpr const char* kPreviewObjects[] = {kPreviewBlocks, kPreviewModels,
                                                  kPreviewConfigurations, kPreviewAreas,
                                                  kPreviewDisplays};

}  // namespace blockmap

// Writes one block into the preview record file `type`: its slot of
// "Simulation Models" (empty), of "Mapped Models (Source-TALVEK)" (the
// configuration when given and not empty, then the target list; at most
// 2047 characters, cut after a whole item) and of "Mapped Display Names".
// Any text may be null. 1.
BLOCKMAP_C_API int PreviewFileInsertItem_Api(const char* type, const char* block,
                                             const char* configuration, const char* targets,
                                             const char* displays);

// Reads one block back from the preview record file `type`. For a block of
// a configuration model the first item of its models text goes to
// `configuration` (256 characters) unless the text is "_DO_NOT_MAP"; the
// rest goes to `targets` (6144), the display names to `displays` (6144).
// Nonzero when the block's "Mapped Models (Source-TALVEK)" slot exists.
BLOCKMAP_C_API int PreviewLoadTarget_Api(const char* block, char* configuration, char* targets,
                                         char* displays, const char* type);

// Creates the record file `type` ("<type>.rmq") when missing and saves its
// "Mapped Areas" object again when it holds two slots or more (a failure
// shows "Unable to save mappings for backup"). What closing the file returns.
BLOCKMAP_C_API int tlm_map_update_projmap_Api(const char* type);

// Creates the record file `type` with the objects "Mapped Names
// (Source-TALVEK)", "Mapped Configurations" and "Mapped Areas" unless its
// file "<type>.rmq" exists.
BLOCKMAP_C_API void tlm_map_create_projmap_Api(const char* type);

#endif  // BLOCKMAP_PREVIEW_H_
