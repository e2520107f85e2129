#include "record_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "file_group.h"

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

bool ReadHeader(const std::string& path, char (&header)[kHeaderSize]) {
  std::ifstream in(path, std::ios::binary);
  in.read(header, sizeof header);
  return static_cast<bool>(in);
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

int OpenReadOnly(const std::string& path, sqlite3** db) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string uri = "file:";
  for (const unsigned char c : path) {
    if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
      uri += static_cast<char>(c);
    } else {
      uri += '%';
      uri += kHex[c >> 4];
      uri += kHex[c & 15];
    }
  }
  // A file still kept with a write-ahead log (an earlier build) and no log
  // beside it is opened as immutable, so that SQLite creates no -wal or
  // -shm files beside it either.
  char header[kHeaderSize] = {};
  struct stat st {};
  const bool wal = ReadHeader(path, header) && (header[18] == 2 || header[19] == 2);
  uri += wal && ::stat((path + "-wal").c_str(), &st) != 0 ? "?mode=ro&immutable=1" : "?mode=ro";
  const int rc = sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  // A writer's commit locks the file for a moment: wait for it.
  if (rc == SQLITE_OK) sqlite3_busy_timeout(*db, FileGroup::kBusyTimeoutMs);
  return rc;
}

FileStatus Inspect(const std::string& path, std::string* why) {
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

FileStatus CheckThoroughly(const std::string& path, std::string* why) {
  const FileStatus status = Inspect(path, why);
  if (status != FileStatus::kRecordFile) return status;
  Db d;
  if (OpenReadOnly(path, &d.db) != SQLITE_OK) {
    *why = d.Error();
    return FileStatus::kForeign;
  }
  std::vector<std::string> schema;
  if (!Column(d.db, "SELECT sql FROM sqlite_schema", &schema, why)) return FileStatus::kForeign;
  std::vector<std::string> expected = RecordSchema("");
  std::sort(schema.begin(), schema.end());
  std::sort(expected.begin(), expected.end());
  if (schema != expected) {
    *why = "its tables are not a record file's";
    return FileStatus::kForeign;
  }
  std::vector<std::string> check;
  if (!Column(d.db, "PRAGMA quick_check", &check, why)) return FileStatus::kForeign;
  if (check.size() != 1 || check[0] != "ok") {
    // The first fault SQLite names, on one line.
    std::string first = "the quick check failed";
    for (const std::string& row : check) {
      std::size_t start = 0;
      while (start < row.size()) {
        const std::size_t end = std::min(row.find('\n', start), row.size());
        const std::string line = row.substr(start, end - start);
        if (!line.empty() && line.rfind("***", 0) != 0) {
          first = line;
          break;
        }
        start = end + 1;
      }
      if (first != "the quick check failed") break;
    }
    *why = "damaged (" + first + ")";
    return FileStatus::kForeign;
  }
  return FileStatus::kRecordFile;
}

}  // namespace host::rf
