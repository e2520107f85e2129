// Component creation and the single-block mapping road.
#ifndef BLOCKMAP_COMPONENTS_H_
#define BLOCKMAP_COMPONENTS_H_

#include "blockmap/export.h"

class CtvProject;

// Maps one block end to end by the map basis. 0 when the project handle is
// not valid, else 1.
BLOCKMAP_C_API int Map_A_Block(CtvProject* project, const char* kind, const char* area,
                               char* block, int basis);
// Premaps, creates one component per target entry and saves the last mapping.
BLOCKMAP_C_API int MapBlockToTarget(const char* kind, const char* area, char* block, char* model,
                                    const char* configuration, char* targets, CtvProject* project,
                                    const char* record_file, int flag, int basis);
// Names, creates, records and registers the component of one target entry.
// `model` (512) and `display` (512) are in and out; `component` gets the
// final name (128 characters).
BLOCKMAP_C_API int MapToTvComp4(const char* kind, const char* area_unused, char* block, char* model,
                                char* display, char* component, const char* entry,
                                const char* area, int flag, CtvProject* project,
                                const char* record_file, int basis);
// Creates the component (or library item) in the area with its texts.
BLOCKMAP_C_API int AddEquipProjectObject3(CtvProject* project, const char* area,
                                          const char* component, const char* display,
                                          const char* block);

#endif  // BLOCKMAP_COMPONENTS_H_
