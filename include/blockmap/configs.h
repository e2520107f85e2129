// Configuration models and premapping: the catalogue queries, map-list
// trimming, configuration equipment lists and the premap sequence.
#ifndef BLOCKMAP_CONFIGS_H_
#define BLOCKMAP_CONFIGS_H_

#include <cstdint>

#include "blockmap/export.h"

class CtvProject;

// ---- Catalogue ----------------------------------------------------------------

// 1 when the catalogue offers configurations for the simulator model.
BLOCKMAP_C_API int IsConfigModel2(const char* model);
// 1 with the model's default configuration in `out` (256 characters) when
// the model offers configurations and `configuration` is not one of them;
// else 0 (out untouched).
BLOCKMAP_C_API int tlm_map_need_default_config2(const char* block, const char* model,
                                                const char* configuration, char* out);

// ---- Map-list trimming (lists of 2048 characters) -------------------------------

// Removes from `list` the entries whose key (flag 1: name rule; 0: suffix
// rule) is the last name suffix of an item of `existing`. 1.
BLOCKMAP_C_API int map2_trim_map_list2(char* list, const char* existing, int flag);
BLOCKMAP_C_API int tlm_map_trim_default_map_list2(char* list, const char* existing);
BLOCKMAP_C_API int tlm_map_trim_exist_map_list2(char* list, const char* existing);
// Removes from `list` the entries whose key is the name part of an item of
// `defaults` longer than 14 characters; drops empty entries. 1.
BLOCKMAP_C_API int map2_trim_map_list_from_defaults2(char* list, const char* defaults, int flag);

// ---- Configuration equipment lists -------------------------------------------------

// `list` (1024 characters, in and out) becomes the block's premap
// configuration name followed by the entries of its equipment not already
// in the list. 0 (list unchanged) when the block has no premap configuration.
BLOCKMAP_C_API int map2_get_rest_config2(const char* block, char* list);
// `list` (2048 characters, in and out) of short entries becomes the full
// target entries for the block without those matching `existing`.
BLOCKMAP_C_API int map2_get_rest_config3(const char* block, const char* existing, char* list);

// ---- Premapping ------------------------------------------------------------------------

// Premaps a configuration block when needed and trims `targets` (4096
// characters, in and out) to what the premap produced. Always 1.
BLOCKMAP_C_API int Map_PreMapCode2(CtvProject* project, const char* area, const char* block,
                                   const char* configuration, char* targets);
// 1 when the block must be premapped again.
BLOCKMAP_C_API int IsPremapNeeded2(const char* block, const char* model,
                                   const char* configuration);
// Runs the host's premap operation for one block.
BLOCKMAP_C_API void size_do_premap2(const char* project, const char* scenario,
                                    std::uint32_t user_instance, const char* area,
                                    const char* block, const char* configuration, int flag);
// The trimmed target list in `out` (6144 characters); 0 (out untouched)
// when the block has no premap records.
BLOCKMAP_C_API int MapTrimPremappedTarget2(const char* block, const char* targets, char* out);
// Finds and removes from `list` the entry whose component name ends in a
// hyphen and `suffix`; copies it to `out` (128 characters). 1 when found.
BLOCKMAP_C_API int size_get_matching_component2(char* list, const char* suffix, char* out);

#endif  // BLOCKMAP_CONFIGS_H_
