// Reload reconciliation: repairing block mappings after the simulation case
// has been reloaded (stale mappings deleted, remaining components
// disconnected and resized), re-premapping configuration blocks, re-keying
// mapping records once, and a component's slots for resizing.
#ifndef BLOCKMAP_RELOAD_H_
#define BLOCKMAP_RELOAD_H_

#include "blockmap/export.h"

class CtvProject;
class CStrList;
struct TvList2;

// ---- Post-reload operations ----------------------------------------------------

// 1 when the objects "_other_object_" and "_parent_object_" of the record
// file `type` (at most 255 characters) have at least one slot between them,
// else 0.
BLOCKMAP_C_API int IsReload(CtvProject* project, const char* type);
// Deletes the mappings whose blocks are gone or whose topology changed,
// then, unless the host's sizing-costing setting is on, disconnects and
// resizes every remaining mapped component, showing the stages in the
// status window. Returns the result of its last step.
BLOCKMAP_C_API int PostReload(CtvProject* project);
// Appends to `blocks` every mapped block whose mapping no longer holds. 1.
BLOCKMAP_C_API int GetListofNonExistPrevMapping_AfterReload(CtvProject* project, CStrList* blocks);
// Disconnects the streams of every mapped component. 1; 0 when a mapped
// component no longer exists (the walk stops there).
BLOCKMAP_C_API int DisconnectStreamsAfterReloadb4Resize(CtvProject* project);
// Resizes every mapped component. 1; 0 when a mapped component no longer
// exists (the walk stops there).
BLOCKMAP_C_API int ResizeAllAfterReload(CtvProject* project);

// ---- Re-premapping and map-file update -------------------------------------------

// Premaps every block that has a mapped configuration again, under the
// block's current name (after UpdateMapfiles when the sizing-costing
// setting is on). 1.
BLOCKMAP_C_API int do_repremap(CtvProject* project);
// Re-keys the mapping records once per project ("MAP_UPDATE" in "projmap"
// marks it done): each block is recorded under its components' current
// block, which is also written to each component's "Type".
BLOCKMAP_C_API void UpdateMapfiles(CtvProject* project);
// 1 when the component exists and names a non-blank current block, which
// then replaces `block` (512 characters, in and out) if it differs; else 0
// with `block` unchanged.
BLOCKMAP_C_API int GetCurrentSimblockName(CtvProject* project, char* block, const char* component);
// 1 with the component object's slots in two new parallel pair lists,
// less the slots the resize filter excludes for the equipment model code
// (trailing blanks ignored); the caller frees both with list2_delete. 0
// (lists untouched) when "proj" or the object does not exist or its slots
// cannot be loaded.
BLOCKMAP_C_API int LoadLists_for_Resize(const char* model, const char* object, TvList2** names,
                                        TvList2** values);

#endif  // BLOCKMAP_RELOAD_H_
