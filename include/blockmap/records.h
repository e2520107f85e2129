// Mapping records and target entries: the exported C functions that name
// model lists into target entries and record which components were mapped
// from which simulator block ("projmap": current mapping; "map": last
// mapping).
//
// Capacities of caller buffers (terminator included) are given per
// function; no write passes them.
#ifndef BLOCKMAP_RECORDS_H_
#define BLOCKMAP_RECORDS_H_

#include "blockmap/export.h"

class CtvProject;

// ---- Target entries ----------------------------------------------------------

// Names each item of the model list for the block and appends the entries
// to `target_list` (a text list; 4096 characters). Consumes `model_list`
// (empty on return). Always 1.
BLOCKMAP_C_API int MapTargetFullNames2(const char* block, char* model_list, char* target_list);
// One entry: `model` padded to 14 characters followed by `name`, into
// `entry` (512 characters). Returns `entry`.
BLOCKMAP_C_API char* cco_create_new_tv_name2(const char* name, const char* model, char* entry);

// ---- Current and last mapping --------------------------------------------------

// 1 when the block's mapped-names value is not empty, else 0.
BLOCKMAP_C_API int IsMapped2(const char* block);
// 1 and the mapped names in `out` (4096 characters); 0 for a null key or an
// empty value (out untouched).
BLOCKMAP_C_API int GetMappedNames2(const char* block, char* out);
// Appends a component name (or a text list of names) to the block's current
// mapping and refreshes its configuration. 1.
BLOCKMAP_C_API int Update_Projmap(const char* block, const char* name);
// Removes the block's current mapping. 1.
BLOCKMAP_C_API int Update_Projmap_after_DeleteAll(const char* block);
// Saves the block's current mapping as its last mapping. 1.
BLOCKMAP_C_API int AfterMapSaveLastMapping2(const char* block, const char* model);
// 1 when a configuration name was written to slot `block` of (file, object).
BLOCKMAP_C_API int SaveMapConfiguration2(const char* file, const char* object, const char* block,
                                         const char* model);
// 1 and the block's premap configuration in `out` (256 characters); 0 when
// the block is not a premap item (out untouched).
BLOCKMAP_C_API int tlm_map_get_mapped_config2(const char* block, const char* model, char* out);
// Nonzero when the block has a last-mapping slot; `out` (2048 characters)
// holds the last mapping, its configuration first when one was recorded.
BLOCKMAP_C_API int GetLastMappingMappedNames2(const char* block, char* out);
// 1; the block's simulator model name in `out` (512 characters).
BLOCKMAP_C_API int GetSimModelName(const char* block, char* out);
// The block key the component was mapped from in `out` (4096 characters);
// nonzero when found.
BLOCKMAP_C_API int GetSimBlockName(const char* component, char* out);
// The display text of a target entry in `out` (512 characters).
BLOCKMAP_C_API void GetEquipmentDisplay(CtvProject* project, const char* entry, char* out);

#endif  // BLOCKMAP_RECORDS_H_
