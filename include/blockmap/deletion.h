// Deleting block mappings with the components created from them.
#ifndef BLOCKMAP_DELETION_H_
#define BLOCKMAP_DELETION_H_

#include "blockmap/export.h"

class CtvProject;
class CStrList;

// Deletes the mappings of the listed blocks (hierarchy blocks member by
// member first). Always 1.
BLOCKMAP_C_API int DeleteAllMappings_for_ListofSimBlock(CtvProject* project, CStrList* blocks);
// 1 when the block's components were processed; 0 when it is not mapped.
BLOCKMAP_C_API int DeleteAllMappings_for_SimBlock(CtvProject* project, const char* block,
                                                  const char* object, char* kind);
// Deletes one component with its report file and sizing records. 1.
BLOCKMAP_C_API int delete_component2(CtvProject* project, const char* component,
                                     const char* object, char* kind);
BLOCKMAP_C_API void cco_delete_component3(CtvProject* project, const char* record_file,
                                          const char* component, const char* object,
                                          const char* kind);
// Nonzero when the object (area when `area_flag` is nonzero, else
// component) was deleted.
BLOCKMAP_C_API int DeleteProjectObject2(CtvProject* project, char* name, int area_flag);

#endif  // BLOCKMAP_DELETION_H_
