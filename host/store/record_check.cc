#include "record_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "file_group.h"
#include "record_store_internal.h"

namespace host::rf {

namespace {

constexpr char kFormatName[] = "blockmap-record-file";
constexpr int kFormatVersion = 1;
constexpr std::size_t kHeaderSize = 100;

// A connection closed when the scope ends.
struct Db {
  sqlite3* db = nullptr;
  ~Db() { sqlite3_close_v2(db); }
  std::string Error() const { return db != nullptr ? sqlite3_errmsg(db) : "cannot open"; }
};

// The texts of the first column of every row of `sql`; false on an error.
bool Column(sqlite3* db, const char* sql, std::vector<std::string>* out, std::string* why) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      out->emplace_back(p == nullptr ? "" : p);
    }
  }
  sqlite3_finalize(s);
  if (rc == SQLITE_DONE) return true;
  *why = sqlite3_errmsg(db);
  return false;
}

// Reads the file's header through SQLite's own file layer, as a database:
// it keeps the locks this process holds on the file through any connection
// (a descriptor of our own, once closed, would drop them all, since POSIX
// locks belong to the process), deferring the close while one is held.
bool ReadHeader(const std::string& path, char (&header)[kHeaderSize]) {
  sqlite3_vfs* vfs = sqlite3_vfs_find(nullptr);
  if (vfs == nullptr) return false;
  std::string full(static_cast<std::size_t>(vfs->mxPathname) + 1, '\0');
  if (vfs->xFullPathname(vfs, path.c_str(), vfs->mxPathname + 1, full.data()) != SQLITE_OK) {
    return false;
  }
  full.resize(std::strlen(full.c_str()) + 1);  // a database's name ends with two NULs
  const std::size_t words = (static_cast<std::size_t>(vfs->szOsFile) + sizeof(std::max_align_t) - 1) /
                            sizeof(std::max_align_t);
  std::vector<std::max_align_t> space(words);
  auto* file = reinterpret_cast<sqlite3_file*>(space.data());
  int flags = 0;
  if (vfs->xOpen(vfs, full.c_str(), file, SQLITE_OPEN_READONLY | SQLITE_OPEN_MAIN_DB, &flags) !=
      SQLITE_OK) {
    if (file->pMethods != nullptr) file->pMethods->xClose(file);
    return false;
  }
  const int rc = file->pMethods->xRead(file, header, sizeof header, 0);
  file->pMethods->xClose(file);
  return rc == SQLITE_OK;
}

// Opens the file for writing when it can be written, to let SQLite roll
// back an interrupted commit or switch a write-ahead log to a rollback
// journal. A journal that belongs to another process's open transaction is
// left to it. False with `why` set when the rollback failed; a file that
// cannot be written here is left to the read that follows, which fails
// when its journal does need rolling back.
bool Settle(const std::string& path, bool journal, bool wal, std::string* why) {
  Db d;
  if (sqlite3_open_v2(path.c_str(), &d.db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK ||
      sqlite3_db_readonly(d.db, "main") == 1) {
    return true;
  }
  sqlite3_busy_timeout(d.db, FileGroup::kBusyTimeoutMs);
  std::vector<std::string> ignored;
  if (!Column(d.db, "SELECT count(*) FROM sqlite_schema", &ignored, why)) {
    if (journal) *why = "an interrupted commit cannot be rolled back: " + *why;
    return !journal;
  }
  if (wal) sqlite3_exec(d.db, "PRAGMA journal_mode=DELETE", nullptr, nullptr, nullptr);
  return true;
}

bool NonEmptyFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && st.st_size > 0;
}

}  // namespace

std::string LegacyReadOnlyUri(const std::string& path) {
  std::string uri = ReadOnlyUri(path);
  // A file still kept with a write-ahead log (an earlier build) and no log
  // beside it is opened as immutable, so that SQLite creates no -wal or
  // -shm files beside it either.
  char header[kHeaderSize] = {};
  struct stat st {};
  const bool wal = ReadHeader(path, header) && (header[18] == 2 || header[19] == 2);
  if (wal && ::stat((path + "-wal").c_str(), &st) != 0) uri += "&immutable=1";
  return uri;
}

namespace {

int OpenReadOnly(const std::string& path, sqlite3** db) {
  const int rc = sqlite3_open_v2(LegacyReadOnlyUri(path).c_str(), db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // A writer's commit locks the file for a moment: wait for it.
  if (rc == SQLITE_OK) sqlite3_busy_timeout(*db, FileGroup::kBusyTimeoutMs);
  return rc;
}

}  // namespace

FileStatus LegacyInspect(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileStatus::kMissing;
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return FileStatus::kForeign;
  }
  if (st.st_size == 0) return FileStatus::kEmpty;
  char header[kHeaderSize] = {};
  if (!ReadHeader(path, header) || std::memcmp(header, "SQLite format 3", 16) != 0) {
    *why = "not an SQLite database";
    return FileStatus::kForeign;
  }
  const bool journal = NonEmptyFile(path + "-journal");
  const bool wal = header[18] == 2 || header[19] == 2;
  if ((journal || wal) && !Settle(path, journal, wal, why)) return FileStatus::kForeign;

  Db d;
  if (OpenReadOnly(path, &d.db) != SQLITE_OK) {
    *why = d.Error();
    return FileStatus::kForeign;
  }
  std::vector<std::string> entries;
  if (!Column(d.db, "SELECT name FROM sqlite_schema", &entries, why)) {
    if (sqlite3_extended_errcode(d.db) == SQLITE_READONLY_ROLLBACK) {
      *why = "an interrupted commit must be rolled back first, which needs write access";
    }
    return FileStatus::kForeign;
  }
  // A database without any table is what an interrupted creation leaves:
  // it holds no data, and its schema may be completed.
  if (entries.empty()) return FileStatus::kEmpty;
  std::vector<std::string> values;
  if (!Column(d.db, "SELECT value FROM meta WHERE key = 'format' OR key = 'version' ORDER BY key",
              &values, why)) {
    return FileStatus::kForeign;
  }
  if (values.size() != 2 || values[0] != kFormatName) {
    *why = "no record-file format marker";
    return FileStatus::kForeign;
  }
  if (std::atoi(values[1].c_str()) != kFormatVersion) {
    *why = "record-file format version " + values[1] + " is not supported";
    return FileStatus::kForeign;
  }
  return FileStatus::kRecordFile;
}

FileStatus LegacyCheck(const std::string& path, std::string* why) {
  const FileStatus status = LegacyInspect(path, why);
  if (status != FileStatus::kRecordFile) return status;
  Db d;
  if (OpenReadOnly(path, &d.db) != SQLITE_OK) {
    *why = d.Error();
    return FileStatus::kForeign;
  }
  std::vector<std::string> schema;
  if (!Column(d.db, "SELECT sql FROM sqlite_schema", &schema, why)) return FileStatus::kForeign;
  std::vector<std::string> expected = LegacyRecordSchema();
  expected.push_back("CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID");
  std::sort(schema.begin(), schema.end());
  std::sort(expected.begin(), expected.end());
  if (schema != expected) {
    *why = "its tables are not a record file's";
    return FileStatus::kForeign;
  }
  std::vector<std::string> check;
  if (!Column(d.db, "PRAGMA quick_check", &check, why)) return FileStatus::kForeign;
  if (check.size() != 1 || check[0] != "ok") {
    *why = "damaged (" + FirstFault(check) + ")";
    return FileStatus::kForeign;
  }
  return FileStatus::kRecordFile;
}

bool Unreadable(int code) {
  const int primary = code & 0xff;
  return primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN || primary == SQLITE_NOMEM ||
         primary == SQLITE_PERM || primary == SQLITE_BUSY;
}

std::string FirstFault(const std::vector<std::string>& rows) {
  for (const std::string& row : rows) {
    std::size_t start = 0;
    while (start < row.size()) {
      const std::size_t end = std::min(row.find('\n', start), row.size());
      const std::string line = row.substr(start, end - start);
      if (!line.empty() && line.rfind("***", 0) != 0) return line;
      start = end + 1;
    }
  }
  return "the quick check failed";
}

// The id of the part named `part`, 0 when there is none; -1 when the
// parts table could not be read (`why`).
sqlite3_int64 PartId(sqlite3* db, const std::string& part, std::string* why) {
  sqlite3_stmt* s = nullptr;
  sqlite3_int64 id = 0;
  int rc = sqlite3_prepare_v2(db, "SELECT id FROM parts WHERE name = ?1", -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(s, 1, part.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
  }
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
    *why = sqlite3_errmsg(db);
    id = -1;
  }
  sqlite3_finalize(s);
  return id;
}

FileStatus InspectRecordFile(const std::string& path, bool thorough, std::string* why) {
  const std::string dir = DirectoryOf(path);
  struct stat st {};
  if (::stat(StorePathOf(dir).c_str(), &st) != 0) {
    // Not converted yet: the file of the older layout, if any.
    return thorough ? LegacyCheck(path, why) : LegacyInspect(path, why);
  }
  FileGroup reader(dir);
  try {
    reader.OpenReadOnly();
  } catch (const ForeignStore& e) {
    *why = StorePathOf(dir) + " cannot be used: " + e.what();
    return FileStatus::kForeign;
  } catch (const SqlError& e) {
    *why = StorePathOf(dir) + ": " + e.reason();
    return Unreadable(e.code()) ? FileStatus::kUnreadable : FileStatus::kForeign;
  }
  sqlite3* db = reader.db();
  std::string part = path.substr(dir.empty() ? 0 : dir.size() + 1);
  if (part.size() > 4 && part.compare(part.size() - 4, 4, ".rmq") == 0) part.resize(part.size() - 4);
  const sqlite3_int64 id = PartId(db, part, why);
  if (id < 0) {
    return Unreadable(sqlite3_extended_errcode(db)) ? FileStatus::kUnreadable : FileStatus::kForeign;
  }
  if (id == 0) {
    if (::stat(path.c_str(), &st) == 0) {
      *why = "a file of the older layout that could not be converted";
      return FileStatus::kForeign;
    }
    return FileStatus::kMissing;
  }
  if (!thorough) return FileStatus::kRecordFile;
  const std::string prefix = PartPrefix(id);
  std::vector<std::string> schema;
  const std::string list = "SELECT sql FROM sqlite_schema WHERE tbl_name IN ('" + prefix +
                           "objects', '" + prefix + "slots')";
  auto failed = [&] {
    return Unreadable(sqlite3_extended_errcode(db)) ? FileStatus::kUnreadable : FileStatus::kForeign;
  };
  if (!Column(db, list.c_str(), &schema, why)) return failed();
  std::vector<std::string> expected = RecordSchema(prefix, reader.version());
  std::sort(schema.begin(), schema.end());
  std::sort(expected.begin(), expected.end());
  if (schema != expected) {
    *why = "its tables are not a record file's";
    return FileStatus::kForeign;
  }
  for (const char* table : {"objects", "slots"}) {
    std::vector<std::string> check;
    const std::string sql = "PRAGMA quick_check(" + prefix + table + ")";
    if (!Column(db, sql.c_str(), &check, why)) return failed();
    if (check.size() != 1 || check[0] != "ok") {
      *why = "damaged (" + FirstFault(check) + ")";
      return FileStatus::kForeign;
    }
  }
  return FileStatus::kRecordFile;
}

}  // namespace host::rf
