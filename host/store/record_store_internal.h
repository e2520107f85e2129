// Where record files live: the paths the record-file layer gives each type
// and the directory a file's group of connections belongs to.
#ifndef BLOCKMAP_HOST_RECORD_STORE_INTERNAL_H_
#define BLOCKMAP_HOST_RECORD_STORE_INTERNAL_H_

#include <string>

namespace host::rf {

// The directory of a record file's path. Paths come normalized from
// RecordFilePath ('/' separators, no trailing one), so the text before the
// last separator is the parent, as std::filesystem gives it, without the
// cost of splitting the path on every record call.
std::string DirectoryOf(const std::string& path);

// The record file of the type (host::RecordFilePath).
std::string PathOf(const std::string& type);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_RECORD_STORE_INTERNAL_H_
