// Record files as JSON: the loader and the dump (docs/record-files.md).
#ifndef BLOCKMAP_HOST_RECORDS_JSON_H_
#define BLOCKMAP_HOST_RECORDS_JSON_H_

#include <string>

namespace host {

// Writes the objects of a record-file JSON text into the record file of
// `type` (see docs/record-files.md for the format: objects in order, each
// with a name, an optional attribute and its slots in order; a slot value is
// a text, a number, {"value": n, "units": u} or an array of texts). With
// `replace`, the file's existing objects are removed first. On a bad text
// returns false, writes nothing and sets `error` (naming `source`, the line
// and column or the field).
bool LoadRecordsJson(const std::string& type, const std::string& json, const std::string& source,
                     bool replace, std::string* error);
// The inverse of LoadRecordsJson: every object of the record file of `type`
// as record-file JSON (objects in order, slots in order). Reads only; the
// file is never changed. Returns false with `error` set (naming the file)
// when the file is missing, damaged or not a record file.
bool DumpRecordsJson(const std::string& type, std::string* json, std::string* error);

}  // namespace host

#endif  // BLOCKMAP_HOST_RECORDS_JSON_H_
