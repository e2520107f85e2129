// The module's version: the project version of the build.
#include "blockmap/version.h"

#include "version_values.h"

const char* blockmap_version(int* major, int* minor, int* patch) {
  if (major != nullptr) *major = BLOCKMAP_VERSION_MAJOR;
  if (minor != nullptr) *minor = BLOCKMAP_VERSION_MINOR;
  if (patch != nullptr) *patch = BLOCKMAP_VERSION_PATCH;
  return BLOCKMAP_VERSION;
}
