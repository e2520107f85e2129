// Writing whole record files from object lists (internal to
// libblockmap_host): the JSON loader and the case importer both end here.
#ifndef BLOCKMAP_HOST_RECORDS_JSON_INTERNAL_H_
#define BLOCKMAP_HOST_RECORDS_JSON_INTERNAL_H_

#include <string>
#include <vector>

#include "record_file.h"

namespace host::internal {

// Checks `objects` as LoadRecordsJson checks the objects of a JSON text
// (non-empty names, no name or slot name twice without regard to letter
// case, list items without newlines, finite numbers) and writes them into
// the record file in one all-or-nothing write; with `replace` the file's
// other objects are removed. On failure nothing is written and `error`
// says why, after "<source>: ".
bool WriteRecordObjects(const std::string& type, const std::vector<rf::Object>& objects,
                        const std::string& source, bool replace, std::string* error);

}  // namespace host::internal

#endif  // BLOCKMAP_HOST_RECORDS_JSON_INTERNAL_H_
