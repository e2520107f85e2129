// Whether a file on disk is a record file, looked at without changing it:
// the SQLite header, the format marker, the schema and SQLite's quick
// check. Internal to libblockmap_host.
#ifndef BLOCKMAP_HOST_RECORD_CHECK_H_
#define BLOCKMAP_HOST_RECORD_CHECK_H_

#include <sqlite3.h>

#include <string>

namespace host::rf {

enum class FileStatus {
  kMissing,
  kEmpty,       // zero bytes, or an SQLite database without any schema yet
  kRecordFile,  // a record file of our format version
  kForeign,     // anything else: never written, replaced or deleted
};

// The file's status from its header and format marker; `why` says what is
// wrong with a foreign file. An interrupted commit's journal beside the
// file is rolled back first (that restores the last committed state; when
// it cannot be, the file is foreign for now), and a file kept with a
// write-ahead log by an earlier build is switched to a rollback journal.
FileStatus Inspect(const std::string& path, std::string* why);

// Inspect, then the schema and SQLite's quick check of every page: what a
// command runs on the files it is about to use.
FileStatus CheckThoroughly(const std::string& path, std::string* why);

// Opens the file for reading so that nothing on disk changes.
int OpenReadOnly(const std::string& path, sqlite3** db);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_RECORD_CHECK_H_
