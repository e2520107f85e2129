// Target selection: proposing a block's configuration and target list by
// map basis, the default equipment rules by simulator model, and the column
// selection adjustments.
//
// Output capacities: configuration 256 characters, target list 2048
// characters (the smallest buffers the callers pass); model lists of the
// default rules 2048 characters.
#ifndef BLOCKMAP_TARGETS_TARGETS_H_
#define BLOCKMAP_TARGETS_TARGETS_H_

#include "exports/export.h"

class CtvProject;

// Map basis values inside a run.
enum VRX_MAP_BASIS {
  VRX_MAP_BASIS_NONE = 0,
  VRX_MAP_BASIS_DEFAULT = 1,
  VRX_MAP_BASIS_LAST_SESSION = 2,
  VRX_MAP_BASIS_SIM_DATA = 3,
  VRX_MAP_BASIS_SELECTION = 4,
  VRX_MAP_BASIS_LAST_MAPPING = 5,
};

BLOCKMAP_C_API int MapGetTarget2(CtvProject* project, const char* block, const char* model,
                                 char* configuration, char* targets, int basis);
BLOCKMAP_C_API int MapGetTargetDefault2(const char* block, const char* model, char* configuration,
                                        char* targets);
BLOCKMAP_C_API int MapGetTargetSimData2(const char* block, const char* model, char* configuration,
                                        char* targets);
BLOCKMAP_C_API int MapGetTargetLastMapping2(const char* block, const char* model,
                                            char* configuration, char* targets);
BLOCKMAP_C_API int MapGetTargetSelection3(CtvProject* project, const char* block,
                                          const char* model, char* configuration, char* targets);
BLOCKMAP_C_API int MapGetTargetSelection2(const char* block, const char* model,
                                          char* configuration, char* targets);

// Default rules: the block's configuration (256 characters) and model list
// (2048 characters).
BLOCKMAP_C_API int MapGetDefaultModels2(const char* block, const char* model, char* configuration,
                                        char* model_list);
BLOCKMAP_C_API int MapGetDefaultConfigModels2(const char* block, const char* model,
                                              const char* model_list);

// Refines the tower and reboiler items of a configuration model list (2048
// characters, replaced in place) from the block's column data. Returns the list.
BLOCKMAP_C_API char* map2_modify_tw_sel_map_list2(const char* block, char* model_list);

#endif  // BLOCKMAP_TARGETS_TARGETS_H_
