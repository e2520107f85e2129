// The module's version, as data: integrators check what they loaded.
#ifndef BLOCKMAP_VERSION_H_
#define BLOCKMAP_VERSION_H_

#include "blockmap/export.h"

// The version text ("0.1.0") of the loaded module; sets `*major`, `*minor`
// and `*patch` to its numbers (each pointer may be null). The text is the
// module's own and stays valid while the module is loaded.
BLOCKMAP_C_API const char* blockmap_version(int* major, int* minor, int* patch);

#endif  // BLOCKMAP_VERSION_H_
