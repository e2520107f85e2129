// Where record files live: the paths the record-file layer gives each type
// and the directory a file's group of connections belongs to.
#ifndef BLOCKMAP_HOST_RECORD_STORE_INTERNAL_H_
#define BLOCKMAP_HOST_RECORD_STORE_INTERNAL_H_

#include <string>
#include <string_view>

namespace host::rf {

// The directory of a record file's path. Paths come normalized from
// RecordFilePath ('/' separators, no trailing one), so the text before the
// last separator is the parent, as std::filesystem gives it, without the
// cost of splitting the path on every record call.
std::string DirectoryOf(const std::string& path);

// The record file of the type (host::RecordFilePath).
std::string PathOf(std::string_view type);

// A type's record file resolved once: its path, the path's directory and
// the part's name in that directory's database (the last element without
// ".rmq").
struct TypePaths {
  std::string path;
  std::string dir;
  std::string part;
};
// The paths of the type in the store directory, resolved at its first use
// there. The reference stays valid through the record call that asked for
// it: entries are dropped only when the store directory changes or the
// cache fills, and then kept until the next time that happens.
const TypePaths& PathsOf(std::string_view type);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_RECORD_STORE_INTERNAL_H_
