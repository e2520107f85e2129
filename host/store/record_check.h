// Whether a record file is sound, looked at without changing it: the
// store's format marker, the record file's tables and SQLite's quick check
// of them; and the same for a record file of the older layout (one SQLite
// database per record file), which a conversion reads. Internal to
// libblockmap_host.
#ifndef BLOCKMAP_HOST_RECORD_CHECK_H_
#define BLOCKMAP_HOST_RECORD_CHECK_H_

#include <sqlite3.h>

#include <string>
#include <vector>

namespace host::rf {

enum class FileStatus {
  kMissing,
  kEmpty,       // zero bytes, or an SQLite database without any schema yet
  kRecordFile,  // a record file of our format version
  kForeign,     // anything else: never written, replaced or deleted
  kUnreadable,  // could not be read (an I/O error, no access): nothing said of its content
};

// The status of the record file at `path` ("<dir>/<type>.rmq"): a part of
// its directory's database, or, where the directory has no database yet, a
// file of the older layout. With `thorough`, the part's tables and SQLite's
// quick check of them too. `why` says what is wrong with a foreign one.
FileStatus InspectRecordFile(const std::string& path, bool thorough, std::string* why);

// A file of the older layout: its header and format marker. An interrupted
// commit's journal beside the file is rolled back first (that restores the
// last committed state; when it cannot be, the file is foreign for now).
FileStatus LegacyInspect(const std::string& path, std::string* why);
// LegacyInspect, then the schema and SQLite's quick check of every page.
FileStatus LegacyCheck(const std::string& path, std::string* why);
// A URI that opens a file of the older layout for reading so that nothing
// on disk changes.
std::string LegacyReadOnlyUri(const std::string& path);

// The id of the part named `part` in the store `db`, 0 when there is none;
// -1 when the parts table could not be read (`why`).
sqlite3_int64 PartId(sqlite3* db, const std::string& part, std::string* why);

// Whether an SQLite result code says a file could not be read, rather than
// that it is damaged.
bool Unreadable(int code);
// The first fault of a quick check's rows, on one line.
std::string FirstFault(const std::vector<std::string>& rows);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_RECORD_CHECK_H_
