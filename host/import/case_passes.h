// The streaming import of a JSON case: three passes over the text (names,
// check, write) that hold one item of the long lists at a time.
#ifndef BLOCKMAP_HOST_CASE_PASSES_H_
#define BLOCKMAP_HOST_CASE_PASSES_H_

#include <string>

#include "case_import_internal.h"

namespace host::case_import {

// Checks the JSON case `json` (named `name` in errors) whole, then writes it
// into the current scenario; false with `error` when nothing or only part
// could be written. `extension` may be null.
bool ImportCase(const std::string& json, const std::string& name,
                internal::ImportExtension* extension, std::string* error);

}  // namespace host::case_import

#endif  // BLOCKMAP_HOST_CASE_PASSES_H_
