// Target selection: proposing a block's configuration and target list by
// map basis, the default equipment rules by simulator model, and the column
// selection adjustments.
//
// Output capacities: configuration 256 characters, target list 2048
// characters (the smallest buffers the callers pass); model lists of the
// default rules 2048 characters. A list longer than its buffer is cut after
// its last whole item that fits, never inside an entry.
#ifndef BLOCKMAP_TARGETS_H_
#define BLOCKMAP_TARGETS_H_

#include "blockmap/export.h"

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

// Proposes the block's configuration and target list under the map basis.
// 0 (outputs untouched) when the model is missing or empty; else the
// result of the basis, or 1 (outputs untouched) for bases 2, 4 and any
// value that proposes nothing.
BLOCKMAP_C_API int MapGetTarget2(CtvProject* project, const char* block, const char* model,
                                 char* configuration, char* targets, int basis);
// Default rules, named: 1 when a list was named; 0 otherwise. Both outputs
// are written (empty when nothing was found).
BLOCKMAP_C_API int MapGetTargetDefault2(const char* block, const char* model, char* configuration,
                                        char* targets);
// Default rules refined by simulator data (turbine rule, column
// adjustments). The configuration is written only for configuration models.
BLOCKMAP_C_API int MapGetTargetSimData2(const char* block, const char* model, char* configuration,
                                        char* targets);
// The block's last mapping as recorded. For a configuration model whose
// last mapping recorded a configuration, that configuration (the first
// item) is the configuration, whether or not the catalogue still offers it;
// otherwise every item stays a target. 1, with empty outputs when nothing
// was recorded.
BLOCKMAP_C_API int MapGetTargetLastMapping2(const char* block, const char* model,
                                            char* configuration, char* targets);
// Automatic selection: proposes nothing. Always 1; writes nothing.
BLOCKMAP_C_API int MapGetTargetSelection3(CtvProject* project, const char* block, const char* model,
                                          char* configuration, char* targets);
// Kept for the host's older callers: always 1; writes nothing.
BLOCKMAP_C_API int MapGetTargetSelection2(const char* block, const char* model, char* configuration,
                                          char* targets);

// Default rules: the block's configuration (256 characters) and model list
// (2048 characters). 0 (outputs untouched) when the block has no default;
// else 1, or for a configuration model MapGetDefaultConfigModels2 of the
// rest of its list.
BLOCKMAP_C_API int MapGetDefaultModels2(const char* block, const char* model, char* configuration,
                                        char* model_list);
// 1 when the model is a configuration model and the list is not empty.
BLOCKMAP_C_API int MapGetDefaultConfigModels2(const char* block, const char* model,
                                              const char* model_list);

// Refines the tower and reboiler items of a configuration model list (2048
// characters, replaced in place) from the block's column data. Returns the list.
BLOCKMAP_C_API char* map2_modify_tw_sel_map_list2(const char* block, char* model_list);

#endif  // BLOCKMAP_TARGETS_H_
