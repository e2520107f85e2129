#include "file_group.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <utility>

#include "record_check.h"
#include "store_faults.h"

namespace host::rf {

namespace {

// Page cache per file, in KiB (a negative cache_size). A mapping run reads
// "proc" and "proj" files of a hundred megabytes at random; the operating
// system's file cache holds them, and a larger cache of our own only costs
// memory (64 MB per file took 237 MB and 15.5 s for 100,000 blocks, 4 MB
// 95 MB and 11.0 s).
constexpr int kCacheKib = 4096;

// The statements, with "$." where the file's schema name goes.
constexpr std::array<const char*, kStmtCount> kSql = {
    "SELECT id, name, attribute FROM $.objects WHERE name = ?1",
    "INSERT INTO $.objects(name, attribute) VALUES (?1, ?2)",
    "SELECT kind, text, number, units FROM $.slots WHERE object_id = ?1 AND name = ?2",
    "INSERT INTO $.slots(object_id, name, seq, kind, text, number, units) VALUES "
    "(?1, ?2, (SELECT coalesce(max(seq), 0) + 1 FROM $.slots WHERE object_id = ?1), ?3, ?4, ?5, "
    "?6) ON CONFLICT(object_id, name) DO UPDATE SET kind = excluded.kind, text = excluded.text, "
    "number = excluded.number, units = excluded.units",
    "INSERT INTO $.slots(object_id, name, seq, kind, text, number, units) VALUES "
    "(?1, ?2, ?7, ?3, ?4, ?5, ?6)",
    "SELECT name, kind, text, number, units FROM $.slots WHERE object_id = ?1 ORDER BY seq",
    "SELECT name, kind, text, number, units FROM $.slots WHERE object_id = ?1 AND name >= ?2 AND "
    "name < ?3",
    "DELETE FROM $.slots WHERE object_id = ?1 AND name = ?2",
    "DELETE FROM $.slots WHERE object_id = ?1",
    "DELETE FROM $.objects WHERE id = ?1",
    "SELECT id, name, attribute FROM $.objects ORDER BY id",
    "DELETE FROM $.slots",
    "DELETE FROM $.objects",
    "UPDATE $.objects SET attribute = ?2 WHERE id = ?1",
    "SAVEPOINT write_op",
    "RELEASE write_op",
    "ROLLBACK TO write_op",
    "SELECT count(*) FROM $.meta",
};

constexpr char kFormatMarker[] =
    "INSERT INTO $.meta VALUES ('format', 'blockmap-record-file'), ('version', '1')";

// The schema of a record file (docs/record-files.md).
constexpr const char* kSchema[] = {
    "CREATE TABLE $.meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID",
    "CREATE TABLE $.objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
    " attribute TEXT NOT NULL DEFAULT '')",
    "CREATE UNIQUE INDEX $.objects_by_name ON objects(name)",
    "CREATE TABLE $.slots(object_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',"
    " number REAL NOT NULL DEFAULT 0, units TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(object_id, name)) WITHOUT ROWID",
    "CREATE INDEX $.slots_in_order ON slots(object_id, seq)",
};

std::uint64_t g_connection_generation = 1;

}  // namespace

std::uint64_t ConnectionGeneration() { return g_connection_generation; }
void NoteConnectionsChanged() { ++g_connection_generation; }

// `sql` with its "$." replaced by the quoted schema name (dropped when the
// name is empty).
std::string Qualify(const char* sql, const std::string& schema) {
  std::string out;
  for (const char* p = sql; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '.') {
      if (!schema.empty()) out += '"' + schema + "\".";
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::vector<std::string> RecordSchema(const std::string& schema) {
  std::vector<std::string> out;
  for (const char* sql : kSchema) out.push_back(Qualify(sql, schema));
  return out;
}

// ---- Connection -------------------------------------------------------------------

Connection::Connection(FileGroup& group, std::string path, std::string schema)
    : group_(group), path_(std::move(path)), schema_(std::move(schema)) {
  struct stat st {};
  if (::stat(path_.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
}

Connection::~Connection() { FinalizeStatements(); }

void Connection::FinalizeStatements() {
  for (sqlite3_stmt*& s : stmts_) {
    sqlite3_finalize(s);
    s = nullptr;
  }
}

sqlite3* Connection::db() const { return group_.db(); }

sqlite3_stmt* Connection::Get(Stmt id) {
  sqlite3_stmt*& s = stmts_[id];
  if (s == nullptr) {
    const std::string sql = Qualify(kSql[id], schema_);
    if (sqlite3_prepare_v3(db(), sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
        SQLITE_OK) {
      s = nullptr;
      Fail("prepare");
    }
  }
  return s;
}

void Connection::Run(Stmt id) {
  sqlite3_stmt* s = Get(id);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE && rc != SQLITE_ROW) Fail(kSql[id]);
}

void Connection::Fail(const std::string& what) const {
  throw SqlError(Error(what), sqlite3_extended_errcode(db()), sqlite3_errmsg(db()));
}

std::string Connection::Error(const std::string& what) const {
  return path_ + ": " + what + ": " + sqlite3_errmsg(db());
}

bool Connection::SameFileOnDisk() const {
  struct stat st {};
  return ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

bool Connection::TouchedInTransaction() const {
  return sqlite3_txn_state(db(), schema_.c_str()) != SQLITE_TXN_NONE;
}

bool Connection::WrittenInTransaction() const {
  return sqlite3_txn_state(db(), schema_.c_str()) == SQLITE_TXN_WRITE;
}

// ---- FileGroup ----------------------------------------------------------------------

FileGroup::~FileGroup() {
  NoteConnectionsChanged();
  files_.clear();  // statements first
  if (db_ != nullptr) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close_v2(db_);
  }
}

Connection* FileGroup::Find(const std::string& path) const {
  for (const auto& f : files_) {
    if (f->path() == path) return f.get();
  }
  return nullptr;
}

std::vector<Connection*> FileGroup::Files() const {
  std::vector<Connection*> out;
  for (const auto& f : files_) out.push_back(f.get());
  return out;
}

void FileGroup::Exec(const char* sql) {
  NewEpoch();  // a BEGIN, a pragma or a schema change: cached rows start over
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    const std::string reason = msg != nullptr ? msg : sqlite3_errmsg(db_);
    sqlite3_free(msg);
    throw SqlError(dir_ + ": " + reason, sqlite3_extended_errcode(db_), reason);
  }
}

void FileGroup::Open(const std::string& path) {
  InstallFaultHook();
  sqlite3* db = nullptr;
  // One thread uses a connection (the registry is not shared across
  // threads), so SQLite need not lock it around every call.
  const int rc = sqlite3_open_v2(
      path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
  if (rc != SQLITE_OK) {
    const std::string reason = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
    const int code = db != nullptr ? sqlite3_extended_errcode(db) : rc;
    sqlite3_close_v2(db);
    throw SqlError(path + ": " + reason, code, reason);
  }
  db_ = db;
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
}

bool FileGroup::MakeRoom() {
  if (files_.size() < kMaxFiles) return true;
  for (std::size_t i = files_.size(); i-- > 1;) {
    if (!files_[i]->TouchedInTransaction() && Detach(files_[i]->path())) return true;
  }
  return false;
}

Connection* FileGroup::Attach(const std::string& path, bool create_schema, bool begin) {
  if (Connection* c = Find(path)) return c;
  std::string schema;
  if (db_ == nullptr) {
    Open(path);
    schema = "main";
  } else {
    if (!MakeRoom()) {
      const std::string reason =
          "more than " + std::to_string(kMaxFiles) + " record files of one folder in use at once";
      throw SqlError(path + ": " + reason, SQLITE_ERROR, reason);
    }
    schema = "f" + std::to_string(next_schema_++);
    sqlite3_stmt* s = nullptr;
    const std::string sql = "ATTACH ?1 AS \"" + schema + "\"";
    int rc = sqlite3_prepare_v2(db_, sql.c_str(), -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      sqlite3_bind_text(s, 1, path.c_str(), -1, SQLITE_TRANSIENT);
      rc = sqlite3_step(s);
    }
    sqlite3_finalize(s);
    if (rc != SQLITE_DONE) {
      throw SqlError(path + ": " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_),
                     sqlite3_errmsg(db_));
    }
  }
  auto conn = std::make_unique<Connection>(*this, path, schema);
  Connection* raw = conn.get();
  files_.push_back(std::move(conn));
  NoteConnectionsChanged();
  try {
    // synchronous=NORMAL keeps the super-journal (it is skipped with OFF)
    // and syncs each file once per commit. It cannot change inside a
    // transaction: a file attached there commits that transaction with
    // SQLite's FULL and gets NORMAL once the transaction ends.
    if (InTransaction()) {
      full_sync_schemas_.push_back(schema);
    } else {
      Exec(Qualify("PRAGMA $.synchronous=NORMAL", schema).c_str());
    }
    Exec(("PRAGMA \"" + schema + "\".cache_size=-" + std::to_string(kCacheKib)).c_str());
    if (begin && !InTransaction()) Exec("BEGIN");
    if (create_schema) {
      const bool own = !InTransaction();
      if (own) Exec("BEGIN IMMEDIATE");
      try {
        for (const char* sql : kSchema) Exec(Qualify(sql, schema).c_str());
        Exec(Qualify(kFormatMarker, schema).c_str());
        FaultPoint("create-file");
        if (own) Commit();
      } catch (...) {
        if (own) Rollback();
        throw;
      }
    }
  } catch (...) {
    Detach(path);
    throw;
  }
  return raw;
}

Connection* FileGroup::AttachReadOnly(const std::string& path) {
  if (OpenReadOnly(path, &db_) != SQLITE_OK) {
    const std::string reason = db_ != nullptr ? sqlite3_errmsg(db_) : "cannot open";
    const int code = db_ != nullptr ? sqlite3_extended_errcode(db_) : SQLITE_CANTOPEN;
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw SqlError(path + ": " + reason, code, reason);
  }
  Exec(("PRAGMA cache_size=-" + std::to_string(kCacheKib)).c_str());
  files_.push_back(std::make_unique<Connection>(*this, path, "main"));
  NoteConnectionsChanged();
  return files_.back().get();
}

bool FileGroup::Detach(const std::string& path) {
  for (auto it = files_.begin(); it != files_.end(); ++it) {
    if ((*it)->path() != path) continue;
    NoteConnectionsChanged();
    if ((*it)->schema() == "main") {
      // The main database goes only with the whole connection.
      if (InTransaction() || files_.size() > 1) return false;
      files_.clear();
      sqlite3_close_v2(db_);
      db_ = nullptr;
      return true;
    }
    if ((*it)->TouchedInTransaction()) return false;
    (*it)->FinalizeStatements();
    const std::string sql = "DETACH \"" + (*it)->schema() + "\"";
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) return false;
    files_.erase(it);
    return true;
  }
  return true;
}

void FileGroup::Commit() {
  if (!InTransaction()) return;
  bool wrote = false;
  for (const auto& f : files_) wrote = wrote || f->WrittenInTransaction();
  if (wrote) FaultPoint("before-commit");
  NewEpoch();
  if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    SqlError error(dir_ + ": commit: " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_),
                   sqlite3_errmsg(db_));
    Rollback();
    throw error;
  }
  SetPendingSafetyLevels();
  if (wrote) FaultPoint("after-commit");
}

void FileGroup::Rollback() {
  NewEpoch();
  if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  SetPendingSafetyLevels();
}

void FileGroup::SetPendingSafetyLevels() {
  if (InTransaction()) return;
  for (const std::string& schema : full_sync_schemas_) {
    // A file detached since keeps no setting; one that refuses keeps FULL,
    // which only syncs more.
    const bool attached = std::any_of(files_.begin(), files_.end(),
                                      [&](const auto& f) { return f->schema() == schema; });
    if (!attached) continue;
    const std::string sql = Qualify("PRAGMA $.synchronous=NORMAL", schema);
    sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
  }
  full_sync_schemas_.clear();
}

}  // namespace host::rf
