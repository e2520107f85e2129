/*
 * Gathers a folder's separate .rmq record files into one SQLite database, each file becoming a
 * numbered part with its own prefixed tables. ConvertLegacyFolder builds the database under a
 * temporary name while holding a lock on the folder, then renames it into place. The names of the
 * converted files travel inside the database, in store_meta, and FinishConversion later reads them
 * there to remove the old files. Failures are thrown as SqlError, with Fd and Db closing what is
 * open on the way out.
 */
#include "store_convert.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "file_group.h"
#include "host/messages.h"
#include "record_check.h"
#include "store_faults.h"

namespace host::rf {

namespace {

constexpr char kSuffix[] = ".rmq";
// FinishConversion spells this key out in its SQL, so the two must change together.
constexpr char kLegacyKey[] = "legacy";

// The record files of the older layout in `dir`, by name, sorted.
std::vector<std::string> LegacyFiles(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    // The suffix is 4 characters without its NUL, and a name must be longer: "a.rmq" passes, a
    // bare ".rmq" does not.
    if (name.size() <= sizeof kSuffix - 1 ||
        name.compare(name.size() - (sizeof kSuffix - 1), sizeof kSuffix - 1, kSuffix) != 0) {
      continue;
    }
    std::error_code type_ec;
    if (entry.is_regular_file(type_ec)) names.push_back(name);
  }
  // Directory order is unspecified; sorting makes the part ids follow the names.
  std::sort(names.begin(), names.end());
  return names;
}

// A descriptor closed when the scope ends.
struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

[[noreturn]] void Fail(const std::string& what, int code, const std::string& reason) {
  throw SqlError(what + ": " + reason, code, reason);
}

// A connection closed when the scope ends.
struct Db {
  sqlite3* db = nullptr;
  // Closing a null handle does nothing, and a handle from a failed open must be closed too.
  ~Db() { sqlite3_close_v2(db); }
  void Exec(const std::string& sql) const {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
      const std::string reason = msg != nullptr ? msg : sqlite3_errmsg(db);
      sqlite3_free(msg);
      Fail("convert", sqlite3_extended_errcode(db), reason);
    }
  }
  // Runs one statement with one or two bound texts. It steps once, so any row beyond the first is
  // not fetched.
  void Bound(const std::string& sql, const std::string& a, const std::string& b = "") const {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(s, 1, a.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_bind_parameter_count(s) > 1) sqlite3_bind_text(s, 2, b.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(s);
    }
    // Read before the finalize, which may change the connection's error state. After a failed
    // prepare `s` is null, and finalizing null does nothing.
    const int code = sqlite3_extended_errcode(db);
    const std::string reason = sqlite3_errmsg(db);
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail("convert", code, reason);
  }
};

void SyncPath(const std::string& path, int flags) {
  Fd f;
  f.fd = ::open(path.c_str(), flags);
  if (f.fd < 0 || ::fsync(f.fd) != 0) Fail(path, SQLITE_IOERR_FSYNC, std::strerror(errno));
}

void RemoveWithCompanions(const std::string& path) {
  std::error_code ec;
  // Removing a path that does not exist is no error, so each suffix can be tried. The empty one,
  // last, is the database itself.
  for (const char* suffix : {"-journal", "-wal", "-shm", ""}) {
    std::filesystem::remove(path + suffix, ec);
  }
}

}  // namespace

// True when the folder's database is in place, made here or by another process; false when there
// was no file to convert.
bool ConvertLegacyFolder(const std::string& dir) {
  const std::string folder = dir.empty() ? "." : dir;
  const std::vector<std::string> files = LegacyFiles(folder);
  if (files.empty()) return false;
  const std::string store = StorePathOf(dir);
  // One process converts; another waits and then finds the database.
  Fd lock;
  lock.fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  if (lock.fd < 0) Fail(folder, SQLITE_CANTOPEN, std::strerror(errno));
  if (::flock(lock.fd, LOCK_EX) != 0) Fail(folder, SQLITE_IOERR_LOCK, std::strerror(errno));
  struct stat st {};
  // Checked under the lock: a process that waited finds the database the first one made.
  if (::stat(store.c_str(), &st) == 0) return true;

  const std::string building = store + "-new";
  RemoveWithCompanions(building);  // what an interrupted conversion left
  std::vector<std::string> converted, skipped;
  {
    // This scope closes the connection before the sync and rename. Closing the last connection
    // moves the write-ahead log into the database file, so the rename need carry only that file.
    Db d;
    if (sqlite3_open_v2(building.c_str(), &d.db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI,
                        nullptr) != SQLITE_OK) {
      Fail(building, sqlite3_extended_errcode(d.db), sqlite3_errmsg(d.db));
    }
    sqlite3_busy_timeout(d.db, FileGroup::kBusyTimeoutMs);
    // The file is not in use until the rename, which makes the conversion
    // atomic: no journal, and no syncs but the one before the rename.
    d.Exec("PRAGMA journal_mode=OFF");
    d.Exec("PRAGMA synchronous=OFF");
    for (const std::string& sql : StoreSchema()) d.Exec(sql);
    sqlite3_int64 id = 0;
    for (const std::string& name : files) {
      const std::string path = (dir.empty() ? "" : dir + "/") + name;
      std::string why;
      const FileStatus status = LegacyInspect(path, &why);
      if (status == FileStatus::kMissing) continue;
      // An unreadable file stops the whole conversion, as going on would leave its records out; a
      // foreign one is only skipped and reported.
      if (status == FileStatus::kUnreadable) Fail(path, SQLITE_IOERR, why);
      if (status == FileStatus::kForeign) {
        skipped.push_back(name + " (" + why + ")");
        continue;
      }
      const std::string part = name.substr(0, name.size() - (sizeof kSuffix - 1));
      // Only accepted files advance the id, so skipped ones leave no gap.
      d.Bound("INSERT INTO parts(id, name) VALUES (" + std::to_string(++id) + ", ?1)", part);
      const std::string prefix = PartPrefix(id);
      for (const std::string& sql : RecordSchema(prefix)) d.Exec(sql);
      // Any other status that gets this far leaves the part with empty tables.
      if (status == FileStatus::kRecordFile) {
        d.Bound("ATTACH ?1 AS old", LegacyReadOnlyUri(path));
        d.Exec("BEGIN");
        d.Exec("INSERT INTO " + prefix +
               "objects(id, name, attribute) SELECT id, name, attribute FROM old.objects");
        d.Exec("INSERT INTO " + prefix +
               "slots(object_id, name, seq, kind, text, number, units) SELECT object_id, name, "
               "seq, kind, text, number, units FROM old.slots");
        // With a highest seq of 7 the next is 8; without slots, coalesce gives 0 and the next is
        // 1.
        d.Exec("UPDATE parts SET next_seq = (SELECT coalesce(max(seq), 0) + 1 FROM " + prefix +
               "slots) WHERE id = " + std::to_string(id));
        d.Exec("COMMIT");
        // SQLite refuses to detach inside a transaction, so this follows the COMMIT. It frees the
        // name `old` for the next file.
        d.Exec("DETACH old");
      }
      converted.push_back(name);
      FaultPoint("convert-file");
    }
    // Nothing to take over: the files stay as they are, and each is
    // refused where it is used.
    if (converted.empty()) return false;
    // Skipped files are not listed, so FinishConversion leaves them alone.
    std::string list;
    for (const std::string& name : converted) list += (list.empty() ? "" : "\n") + name;
    d.Bound(std::string("INSERT INTO store_meta VALUES ('") + kLegacyKey + "', ?1)", list);
    // The WAL mode is stored in the file, so later connections find it set.
    d.Exec("PRAGMA journal_mode=WAL");
  }
  // The contents must reach the disk before the rename gives them the final name.
  SyncPath(building, O_RDONLY);
  FaultPoint("convert-rename");
  if (::rename(building.c_str(), store.c_str()) != 0) {
    // Saved first, because the removal may change errno.
    const std::string reason = std::strerror(errno);
    RemoveWithCompanions(building);
    Fail(store, SQLITE_IOERR, reason);
  }
  // Makes the rename itself durable, before the old files can be removed.
  SyncPath(folder, O_RDONLY | O_DIRECTORY);
  std::string message = "Converted " + std::to_string(converted.size()) + " record file" +
                        (converted.size() == 1 ? "" : "s") + " of " + folder +
                        " into one database, " + kStoreFileName + ".";
  for (const std::string& s : skipped) message += " Left unconverted: " + s + ".";
  host::Message(message);
  return true;
}

void FinishConversion(FileGroup& g) {
  sqlite3_stmt* s = nullptr;
  std::string list;
  bool found = false;
  if (sqlite3_prepare_v2(g.db(), "SELECT value FROM store_meta WHERE key = 'legacy'", -1, &s,
                         nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    found = true;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    list = p == nullptr ? "" : p;
  }
  sqlite3_finalize(s);
  if (!found) return;
  std::size_t start = 0;
  while (start < list.size()) {
    // The last name has no line break after it, so npos is cut to the size: "a.rmq\nb.rmq" gives 0
    // to 5, then 6 to 11.
    const std::size_t end = std::min(list.find('\n', start), list.size());
    const std::string name = list.substr(start, end - start);
    if (!name.empty()) {
      RemoveWithCompanions((g.dir().empty() ? "" : g.dir() + "/") + name);
      FaultPoint("convert-remove");
    }
    start = end + 1;
  }
  // Deleted last: after an interruption the list is still there and the next call repeats the
  // removals, where files already gone do no harm.
  g.Exec("DELETE FROM store_meta WHERE key = 'legacy'");
}

}  // namespace host::rf
