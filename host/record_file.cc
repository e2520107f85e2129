// Record files as SQLite databases, the registry of nested loads and the
// cache of idle connections.
#include "record_file.h"

#include <sqlite3.h>
#include <sys/stat.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "host/layer.h"

namespace fs = std::filesystem;

namespace host {

namespace {

std::string& StoreDirectoryRef() {
  static std::string dir;
  return dir;
}

// Record-file paths by type, for the store directory `dir`: every record
// call resolves its type, and resolving (normalizing the path) costs more
// than the rest of a small call.
struct PathCache {
  static constexpr std::size_t kMaxEntries = 1024;
  std::string dir;
  std::unordered_map<std::string, std::string> paths;
};

PathCache& RecordPaths() {
  static PathCache cache;
  return cache;
}

}  // namespace

void SetStoreDirectory(const std::string& dir) {
  StoreDirectoryRef() = dir;
  RecordPaths().paths.clear();
}

std::string StoreDirectory() {
  std::string& dir = StoreDirectoryRef();
  if (dir.empty()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    dir = ec ? std::string(".") : cwd.string();
  }
  return dir;
}

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  fs::path resolved(p);
  if (resolved.is_relative()) resolved = fs::path(StoreDirectory()) / resolved;
  return resolved.lexically_normal().string();
}

std::string RecordFilePath(const std::string& type) {
  if (StoreDirectoryRef().empty()) StoreDirectory();  // fixes the default directory
  const std::string& dir = StoreDirectoryRef();
  PathCache& cache = RecordPaths();
  if (cache.dir != dir) {
    cache.paths.clear();
    cache.dir = dir;
  }
  auto it = cache.paths.find(type);
  if (it != cache.paths.end()) return it->second;
  if (cache.paths.size() >= PathCache::kMaxEntries) cache.paths.clear();
  return cache.paths.emplace(type, ResolvePath(type + ".rmq")).first->second;
}

void CloseAllRecordFiles() { rf::CloseAll(); }

int LoadCount(const std::string& type) { return rf::LoadCount(type); }

}  // namespace host

namespace host::rf {

namespace {

constexpr char kFormatName[] = "blockmap-record-file";
constexpr int kFormatVersion = 1;
constexpr std::size_t kIdleCacheSize = 16;
// Page cache per connection, in KiB (a negative cache_size): a mapping run
// reads "proc" and "proj" files of a hundred megabytes at random, far past
// SQLite's default of 2 MB.
constexpr char kCacheSizePragma[] = "PRAGMA cache_size=-65536";

// A failed SQLite call inside an operation; caught where the operation
// reports its result.
class SqlError : public std::runtime_error {
 public:
  explicit SqlError(const std::string& what) : std::runtime_error(what) {}
};

enum Stmt : int {
  kFindObject,
  kInsertObject,
  kReadSlot,
  kUpsertSlot,
  kListSlots,
  kDeleteSlot,
  kDeleteSlots,
  kDeleteObject,
  kListObjects,
  kDeleteAllSlots,
  kDeleteAllObjects,
  kSetAttribute,
  kSavepoint,
  kReleaseSavepoint,
  kRollbackSavepoint,
  kBegin,
  kCommit,
  kRollback,
  kStmtCount
};

constexpr std::array<const char*, kStmtCount> kSql = {
    "SELECT id, name, attribute FROM objects WHERE name = ?1",
    "INSERT INTO objects(name, attribute) VALUES (?1, ?2)",
    "SELECT kind, text, number, units FROM slots WHERE object_id = ?1 AND name = ?2",
    "INSERT INTO slots(object_id, name, seq, kind, text, number, units) VALUES "
    "(?1, ?2, (SELECT coalesce(max(seq), 0) + 1 FROM slots WHERE object_id = ?1), ?3, ?4, ?5, ?6) "
    "ON CONFLICT(object_id, name) DO UPDATE SET kind = excluded.kind, text = excluded.text, "
    "number = excluded.number, units = excluded.units",
    "SELECT name, kind, text, number, units FROM slots WHERE object_id = ?1 ORDER BY seq",
    "DELETE FROM slots WHERE object_id = ?1 AND name = ?2",
    "DELETE FROM slots WHERE object_id = ?1",
    "DELETE FROM objects WHERE id = ?1",
    "SELECT id, name, attribute FROM objects ORDER BY id",
    "DELETE FROM slots",
    "DELETE FROM objects",
    "UPDATE objects SET attribute = ?2 WHERE id = ?1",
    "SAVEPOINT write_op",
    "RELEASE write_op",
    "ROLLBACK TO write_op",
    "BEGIN",
    "COMMIT",
    "ROLLBACK",
};

constexpr char kSchema[] =
    "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
    "CREATE TABLE objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
    " attribute TEXT NOT NULL DEFAULT '');"
    "CREATE UNIQUE INDEX objects_by_name ON objects(name);"
    "CREATE TABLE slots(object_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',"
    " number REAL NOT NULL DEFAULT 0, units TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(object_id, name)) WITHOUT ROWID;"
    "CREATE INDEX slots_in_order ON slots(object_id, seq);";

// One open database with its prepared statements.
class Connection {
 public:
  Connection(std::string path, sqlite3* db) : path_(std::move(path)), db_(db) {
    struct stat st {};
    if (::stat(path_.c_str(), &st) == 0) {
      dev_ = st.st_dev;
      ino_ = st.st_ino;
    }
  }
  ~Connection() {
    for (sqlite3_stmt* s : stmts_) sqlite3_finalize(s);
    if (db_ != nullptr && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", 0, 0, 0);
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& path() const { return path_; }
  sqlite3* db() const { return db_; }

  // The prepared statement, reset and ready for binding.
  sqlite3_stmt* Get(Stmt id) {
    sqlite3_stmt*& s = stmts_[id];
    if (s == nullptr) {
      if (sqlite3_prepare_v3(db_, kSql[id], -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr) !=
          SQLITE_OK) {
        s = nullptr;
        throw SqlError(Error("prepare"));
      }
    }
    return s;
  }

  // Runs a statement that returns no rows.
  void Run(Stmt id) {
    sqlite3_stmt* s = Get(id);
    const int rc = sqlite3_step(s);
    sqlite3_reset(s);
    if (rc != SQLITE_DONE && rc != SQLITE_ROW) throw SqlError(Error(kSql[id]));
  }

  std::string Error(const std::string& what) const {
    return path_ + ": " + what + ": " + sqlite3_errmsg(db_);
  }

  // True while the file on disk is still the one this connection opened.
  bool SameFileOnDisk() const {
    struct stat st {};
    return ::stat(path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
  }

 private:
  std::string path_;
  sqlite3* db_;
  std::array<sqlite3_stmt*, kStmtCount> stmts_{};
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// A bound statement that is reset when it goes out of scope.
class Query {
 public:
  Query(Connection& c, Stmt id) : conn_(c), stmt_(c.Get(id)) {}
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int i, std::string_view text) {
    // A null pointer would bind SQL NULL; the empty text stays a text.
    sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
    return *this;
  }
  Query& Bind(int i, double v) {
    sqlite3_bind_double(stmt_, i, v);
    return *this;
  }
  Query& BindId(int i, sqlite3_int64 v) {
    sqlite3_bind_int64(stmt_, i, v);
    return *this;
  }
  // True for a row, false when done.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw SqlError(conn_.Error("step"));
  }
  sqlite3_int64 Id(int col) const { return sqlite3_column_int64(stmt_, col); }
  int Int(int col) const { return sqlite3_column_int(stmt_, col); }
  double Real(int col) const { return sqlite3_column_double(stmt_, col); }
  std::string Text(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p == nullptr
               ? std::string()
               : std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
  }

 private:
  Connection& conn_;
  sqlite3_stmt* stmt_;
};

enum class FileStatus { kMissing, kEmpty, kRecordFile, kForeign };

// The state of one loaded file.
struct LoadState {
  int loads = 0;
  bool failed = false;  // a write failure lost the transaction's work
};

class Registry {
 public:
  static Registry& Get() {
    static Registry registry;
    return registry;
  }
  ~Registry() { CloseAll(); }

  std::map<std::string, LoadState> loads;
  // Open connections by path; idle ones (of files not loaded) in LRU order.
  std::map<std::string, std::unique_ptr<Connection>> conns;
  std::list<std::string> idle;  // most recently used first
  std::set<std::string> reported;

  void Touch(const std::string& path) {
    idle.remove(path);
    if (loads.count(path) == 0) idle.push_front(path);
    while (idle.size() > kIdleCacheSize) {
      conns.erase(idle.back());
      idle.pop_back();
    }
  }

  void Drop(const std::string& path) {
    idle.remove(path);
    conns.erase(path);
  }

  void CloseAll() {
    for (auto& [path, conn] : conns) {
      if (conn && !sqlite3_get_autocommit(conn->db())) {
        if (sqlite3_exec(conn->db(), "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
          sqlite3_exec(conn->db(), "ROLLBACK", nullptr, nullptr, nullptr);
        }
      }
    }
    conns.clear();
    idle.clear();
    loads.clear();
  }
};

void ReportForeign(const std::string& path, const std::string& why) {
  Registry& r = Registry::Get();
  if (!r.reported.insert(path).second) return;
  host::Message("Record file " + path + " is not a valid record file (" + why +
                "); it is left unchanged.");
}

// Opens the file so that nothing on disk changes: with no WAL file beside
// it (no writer is active), as immutable, so that SQLite creates no -wal or
// -shm files either.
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
  struct stat st {};
  uri += ::stat((path + "-wal").c_str(), &st) == 0 ? "?mode=ro" : "?mode=ro&immutable=1";
  return sqlite3_open_v2(uri.c_str(), db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
}

// Looks at the file without opening it for writing.
FileStatus Inspect(const std::string& path, std::string* why) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return FileStatus::kMissing;
  if (!S_ISREG(st.st_mode)) {
    *why = "not a regular file";
    return FileStatus::kForeign;
  }
  if (st.st_size == 0) return FileStatus::kEmpty;
  {
    std::ifstream in(path, std::ios::binary);
    char header[16] = {};
    in.read(header, sizeof header);
    if (!in || std::memcmp(header, "SQLite format 3", 16) != 0) {
      *why = "not an SQLite database";
      return FileStatus::kForeign;
    }
  }
  sqlite3* db = nullptr;
  int rc = OpenReadOnly(path, &db);
  FileStatus status = FileStatus::kForeign;
  if (rc == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    rc = sqlite3_prepare_v2(db,
                            "SELECT value FROM meta WHERE key = 'format' OR key = 'version'"
                            " ORDER BY key",
                            -1, &s, nullptr);
    if (rc == SQLITE_OK) {
      std::vector<std::string> values;
      while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        values.emplace_back(p == nullptr ? "" : p);
      }
      if (rc != SQLITE_DONE) {
        *why = sqlite3_errmsg(db);
      } else if (values.size() != 2 || values[0] != kFormatName) {
        *why = "no record-file format marker";
      } else if (std::atoi(values[1].c_str()) != kFormatVersion) {
        *why = "record-file format version " + values[1] + " is not supported";
      } else {
        status = FileStatus::kRecordFile;
      }
    } else {
      *why = sqlite3_errmsg(db);
    }
    sqlite3_finalize(s);
  } else {
    *why = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
  }
  sqlite3_close_v2(db);
  return status;
}

void Exec(sqlite3* db, const char* sql, const std::string& path) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::string what = path + ": " + (msg != nullptr ? msg : sqlite3_errmsg(db));
    sqlite3_free(msg);
    throw SqlError(what);
  }
}

std::unique_ptr<Connection> OpenDatabase(const std::string& path, bool create_schema) {
  sqlite3* db = nullptr;
  const int flags = SQLITE_OPEN_READWRITE | (create_schema ? SQLITE_OPEN_CREATE : 0);
  if (sqlite3_open_v2(path.c_str(), &db, flags, nullptr) != SQLITE_OK) {
    sqlite3_close_v2(db);
    return nullptr;
  }
  auto conn = std::make_unique<Connection>(path, db);
  try {
    sqlite3_busy_timeout(db, 5000);
    sqlite3_exec(db, kCacheSizePragma, nullptr, nullptr, nullptr);
    // WAL with synchronous=NORMAL: a committed transaction survives the
    // process being killed. A file that cannot switch (read-only) is still read.
    if (!sqlite3_db_readonly(db, "main")) {
      sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    }
    sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);
    if (create_schema) {
      Exec(db, "BEGIN IMMEDIATE", path);
      Exec(db, kSchema, path);
      const std::string marker = std::string("INSERT INTO meta VALUES ('format', '") + kFormatName +
                                 "'), ('version', '" + std::to_string(kFormatVersion) + "')";
      Exec(db, marker.c_str(), path);
      Exec(db, "COMMIT", path);
    }
  } catch (const SqlError&) {
    return nullptr;
  }
  return conn;
}

// The open connection of a file, opening it when needed. Returns null when
// the file is missing (and `create` is false), is not a record file, or
// cannot be opened or created.
Connection* Connect(const std::string& path, bool create) {
  Registry& r = Registry::Get();
  auto it = r.conns.find(path);
  if (it != r.conns.end()) {
    const bool loaded = r.loads.count(path) != 0;
    if (loaded || it->second->SameFileOnDisk()) {
      r.Touch(path);
      return it->second.get();
    }
    r.Drop(path);  // replaced or removed behind our back
  }
  std::string why;
  std::unique_ptr<Connection> conn;
  switch (Inspect(path, &why)) {
    case FileStatus::kForeign:
      ReportForeign(path, why);
      return nullptr;
    case FileStatus::kMissing:
    case FileStatus::kEmpty:
      if (!create) return nullptr;
      conn = OpenDatabase(path, true);
      break;
    case FileStatus::kRecordFile:
      conn = OpenDatabase(path, false);
      break;
  }
  if (!conn) return nullptr;
  Connection* raw = conn.get();
  r.conns[path] = std::move(conn);
  r.Touch(path);
  return raw;
}

// Makes sure a loaded file's connection holds an open transaction.
void EnsureTransaction(Connection& c) {
  if (sqlite3_get_autocommit(c.db())) c.Run(kBegin);
}

// The connection for a read, or null when the file reads as empty.
Connection* ForRead(const std::string& path) {
  Connection* c = Connect(path, false);
  if (c != nullptr && Registry::Get().loads.count(path) != 0) EnsureTransaction(*c);
  return c;
}

std::string PathOf(const std::string& type) { return host::RecordFilePath(type); }

// Runs `body` as one all-or-nothing write: a savepoint inside the load's
// transaction, or a transaction of its own when the file is not loaded.
template <typename Body>
bool Write(const std::string& type, Body&& body) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  Connection* c = Connect(path, true);
  if (c == nullptr) return false;
  auto load = r.loads.find(path);
  const bool loaded = load != r.loads.end();
  try {
    if (loaded) EnsureTransaction(*c);
    c->Run(kSavepoint);
  } catch (const SqlError&) {
    return false;
  }
  try {
    body(*c);
    c->Run(kReleaseSavepoint);
    return true;
  } catch (...) {  // an SQLite failure, or out of memory: undo this write only
    if (!sqlite3_get_autocommit(c->db())) {
      sqlite3_exec(c->db(), "ROLLBACK TO write_op", nullptr, nullptr, nullptr);
      sqlite3_exec(c->db(), "RELEASE write_op", nullptr, nullptr, nullptr);
    }
    if (loaded && sqlite3_get_autocommit(c->db())) {
      // SQLite rolled back the whole transaction (disk full, I/O error):
      // the load's earlier writes are gone, so its release must fail.
      load->second.failed = true;
      sqlite3_exec(c->db(), "BEGIN", nullptr, nullptr, nullptr);
    } else if (!loaded && !sqlite3_get_autocommit(c->db())) {
      sqlite3_exec(c->db(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    return false;
  }
}

// Runs `body` on the file's connection for a read; `fallback` when the
// file reads as empty or the read fails.
template <typename Result, typename Body>
Result Read(const std::string& type, Result fallback, Body&& body) {
  if (type.empty()) return fallback;
  try {
    Connection* c = ForRead(PathOf(type));
    if (c == nullptr) return fallback;
    return body(*c);
  } catch (const SqlError&) {
    return fallback;
  }
}

struct ObjectRow {
  sqlite3_int64 id = 0;
  std::string name;
  std::string attribute;
};

std::optional<ObjectRow> FindRow(Connection& c, const std::string& object) {
  Query q(c, kFindObject);
  q.Bind(1, object);
  if (!q.Step()) return std::nullopt;
  return ObjectRow{q.Id(0), q.Text(1), q.Text(2)};
}

sqlite3_int64 EnsureObject(Connection& c, const std::string& object, const std::string& attribute) {
  if (auto row = FindRow(c, object)) return row->id;
  Query q(c, kInsertObject);
  q.Bind(1, object).Bind(2, attribute);
  q.Step();
  return sqlite3_last_insert_rowid(c.db());
}

SlotValue ValueFromRow(int kind, std::string text, double number, std::string units) {
  switch (kind) {
    case static_cast<int>(SlotKind::kNumber):
      return SlotValue::Number(number, std::move(units));
    case static_cast<int>(SlotKind::kList): {
      // The text holds the items joined with newlines, the number their
      // count, so that an empty list and a list of one empty item differ.
      if (number < 0.5) return SlotValue::List({});
      std::vector<std::string> items = blockmap::SplitList(text);
      if (items.empty()) items.emplace_back();
      return SlotValue::List(std::move(items));
    }
    default:
      return SlotValue::Text(std::move(text));
  }
}

void Upsert(Connection& c, sqlite3_int64 object_id, const std::string& slot,
            const SlotValue& value) {
  Query q(c, kUpsertSlot);
  q.BindId(1, object_id).Bind(2, slot);
  q.BindId(3, static_cast<int>(value.kind));
  switch (value.kind) {
    case SlotKind::kText:
      q.Bind(4, value.text).Bind(5, 0.0).Bind(6, std::string_view());
      break;
    case SlotKind::kNumber:
      q.Bind(4, std::string_view()).Bind(5, value.number).Bind(6, value.units);
      break;
    case SlotKind::kList:
      q.Bind(4, blockmap::JoinList(value.items))
          .Bind(5, static_cast<double>(value.items.size()))
          .Bind(6, std::string_view());
      break;
  }
  q.Step();
}

std::vector<Slot> SlotsOf(Connection& c, sqlite3_int64 object_id, bool with_values) {
  std::vector<Slot> slots;
  Query q(c, kListSlots);
  q.BindId(1, object_id);
  while (q.Step()) {
    Slot s;
    s.name = q.Text(0);
    if (with_values) s.value = ValueFromRow(q.Int(1), q.Text(2), q.Real(3), q.Text(4));
    slots.push_back(std::move(s));
  }
  return slots;
}

void DeleteSlotsOf(Connection& c, sqlite3_int64 object_id) {
  Query q(c, kDeleteSlots);
  q.BindId(1, object_id);
  q.Step();
}

}  // namespace

// ---- Values ------------------------------------------------------------------

SlotValue SlotValue::Text(std::string text) {
  SlotValue v;
  v.kind = SlotKind::kText;
  v.text = std::move(text);
  return v;
}

SlotValue SlotValue::Number(double number, std::string units) {
  SlotValue v;
  v.kind = SlotKind::kNumber;
  v.number = number;
  v.units = std::move(units);
  return v;
}

SlotValue SlotValue::List(std::vector<std::string> items) {
  SlotValue v;
  v.kind = SlotKind::kList;
  v.items = std::move(items);
  return v;
}

std::string SlotValue::AsText() const {
  switch (kind) {
    case SlotKind::kNumber:
      return FormatNumber(number);
    case SlotKind::kList:
      return blockmap::JoinList(items);
    default:
      return text;
  }
}

std::string FormatNumber(double number) {
  if (!std::isfinite(number)) return std::isnan(number) ? "nan" : (number > 0 ? "inf" : "-inf");
  char buf[40];
  for (int precision = 6; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, number);
    if (std::strtod(buf, nullptr) == number) break;
  }
  return buf;
}

void CopyTextBounded(const SlotValue& value, char* out, std::size_t cap) {
  const std::string text = value.AsText();
  if (text.find('\n') == std::string::npos) {
    blockmap::CopyBounded(out, cap, text);
  } else {
    blockmap::CopyListBounded(out, cap, text);
  }
}

bool ParseNumber(const std::string& text, double* number) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *number = v;
  return true;
}

// ---- Loads -------------------------------------------------------------------

bool Load(const std::string& type, bool update) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  auto it = r.loads.find(path);
  if (it != r.loads.end()) {
    if (update && Connect(path, true) == nullptr) return false;
    ++it->second.loads;
    return true;
  }
  Connection* c = Connect(path, update);
  if (update && c == nullptr) return false;
  r.loads[path].loads = 1;
  r.idle.remove(path);  // a loaded file's connection is never evicted
  if (c != nullptr) {
    try {
      c->Run(kBegin);
    } catch (const SqlError&) {
      if (update) {
        r.loads.erase(path);
        r.Touch(path);
        return false;
      }
    }
  }
  return true;
}

bool Release(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  auto it = r.loads.find(path);
  if (it == r.loads.end()) return false;
  if (--it->second.loads > 0) return true;
  bool ok = !it->second.failed;
  r.loads.erase(it);
  auto conn = r.conns.find(path);
  if (conn != r.conns.end()) {
    sqlite3* db = conn->second->db();
    if (!sqlite3_get_autocommit(db)) {
      try {
        conn->second->Run(kCommit);
      } catch (const SqlError&) {
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
        ok = false;
      }
    }
    r.Touch(path);
  }
  return ok;
}

int LoadCount(const std::string& type) {
  if (type.empty()) return 0;
  Registry& r = Registry::Get();
  auto it = r.loads.find(PathOf(type));
  return it == r.loads.end() ? 0 : it->second.loads;
}

void CloseAll() { Registry::Get().CloseAll(); }

bool RemoveFile(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  if (r.loads.count(path) != 0) return false;
  std::string why;
  if (Inspect(path, &why) == FileStatus::kForeign) {
    ReportForeign(path, why);
    return false;
  }
  r.Drop(path);
  std::error_code ec;
  bool ok = true;
  for (const char* suffix : {"-wal", "-shm", ""}) {
    fs::remove(path + suffix, ec);
    if (ec) ok = false;
  }
  return ok;
}

// ---- Reads -------------------------------------------------------------------

bool ObjectExists(const std::string& type, const std::string& object) {
  return Read(type, false, [&](Connection& c) { return FindRow(c, object).has_value(); });
}

std::optional<Object> FindObject(const std::string& type, const std::string& object) {
  return Read(type, std::optional<Object>(), [&](Connection& c) -> std::optional<Object> {
    auto row = FindRow(c, object);
    if (!row) return std::nullopt;
    return Object{row->name, row->attribute, {}};
  });
}

std::optional<SlotValue> ReadSlot(const std::string& type, const std::string& object,
                                  const std::string& slot) {
  return Read(type, std::optional<SlotValue>(), [&](Connection& c) -> std::optional<SlotValue> {
    auto row = FindRow(c, object);
    if (!row) return std::nullopt;
    Query q(c, kReadSlot);
    q.BindId(1, row->id).Bind(2, slot);
    if (!q.Step()) return std::nullopt;
    return ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3));
  });
}

std::optional<SlotValue> ReadSlotInherited(const std::string& type, const std::string& object,
                                           const std::string& slot) {
  return Read(type, std::optional<SlotValue>(), [&](Connection& c) -> std::optional<SlotValue> {
    std::set<std::string> visited;
    std::string name = object;
    while (!name.empty() && visited.insert(blockmap::ToUpperAscii(name)).second) {
      auto row = FindRow(c, name);
      if (!row) return std::nullopt;
      Query q(c, kReadSlot);
      q.BindId(1, row->id).Bind(2, slot);
      if (q.Step()) return ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3));
      name = row->attribute;
    }
    return std::nullopt;
  });
}

std::optional<std::vector<Slot>> ReadSlots(const std::string& type, const std::string& object,
                                           bool with_values) {
  using Result = std::optional<std::vector<Slot>>;
  return Read(type, Result(), [&](Connection& c) -> Result {
    auto row = FindRow(c, object);
    if (!row) return std::nullopt;
    return SlotsOf(c, row->id, with_values);
  });
}

std::optional<std::vector<Object>> ReadAll(const std::string& type, std::string* error) {
  const std::string path = PathOf(type);
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = path + ": " + what;
    return std::nullopt;
  };
  auto read_all = [](Connection& c) {
    std::vector<Object> objects;
    std::vector<sqlite3_int64> ids;
    {
      Query q(c, kListObjects);
      while (q.Step()) {
        ids.push_back(q.Id(0));
        objects.push_back(Object{q.Text(1), q.Text(2), {}});
      }
    }
    for (std::size_t i = 0; i < ids.size(); ++i) objects[i].slots = SlotsOf(c, ids[i], true);
    return objects;
  };
  try {
    Registry& r = Registry::Get();
    if (r.conns.count(path) != 0) {
      Connection* c = ForRead(path);
      if (c != nullptr) return read_all(*c);
    }
    // Not open here: read through a connection of its own that cannot
    // write, so that reading never changes the file.
    std::string why;
    switch (Inspect(path, &why)) {
      case FileStatus::kMissing:
        return fail("no such file");
      case FileStatus::kForeign:
        return fail("not a valid record file (" + why + ")");
      case FileStatus::kEmpty:
        return std::vector<Object>();
      case FileStatus::kRecordFile:
        break;
    }
    sqlite3* db = nullptr;
    if (OpenReadOnly(path, &db) != SQLITE_OK) {
      std::string what = db != nullptr ? sqlite3_errmsg(db) : "cannot open";
      sqlite3_close_v2(db);
      return fail(what);
    }
    sqlite3_exec(db, kCacheSizePragma, nullptr, nullptr, nullptr);
    Connection c(path, db);
    return read_all(c);
  } catch (const SqlError& e) {
    return fail(e.what());
  }
}

// ---- Writes ------------------------------------------------------------------

bool CreateObject(const std::string& type, const std::string& object,
                  const std::string& attribute) {
  if (object.empty()) return false;
  return Write(type, [&](Connection& c) { EnsureObject(c, object, attribute); });
}

bool WriteSlot(const std::string& type, const std::string& object, const std::string& slot,
               const SlotValue& value, bool create_object) {
  if (object.empty() || slot.empty()) return false;
  // A write that needs an existing object creates no file when it is absent.
  if (!create_object && !ObjectExists(type, object)) return false;
  bool found = true;
  const bool ok = Write(type, [&](Connection& c) {
    sqlite3_int64 id = 0;
    if (create_object) {
      id = EnsureObject(c, object, "");
    } else if (auto row = FindRow(c, object)) {
      id = row->id;
    } else {
      found = false;
      return;
    }
    Upsert(c, id, slot, value);
  });
  return ok && found;
}

bool AppendToSlot(const std::string& type, const std::string& object, const std::string& slot,
                  const std::string& item) {
  if (object.empty() || slot.empty()) return false;
  return Write(type, [&](Connection& c) {
    const sqlite3_int64 id = EnsureObject(c, object, "");
    std::string text;
    {
      Query q(c, kReadSlot);
      q.BindId(1, id).Bind(2, slot);
      if (q.Step()) text = ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3)).AsText();
    }
    if (!text.empty()) text += '\n';
    text += item;
    Upsert(c, id, slot, SlotValue::Text(std::move(text)));
  });
}

bool DeleteSlot(const std::string& type, const std::string& object, const std::string& slot) {
  if (!ObjectExists(type, object)) return true;
  return Write(type, [&](Connection& c) {
    if (auto row = FindRow(c, object)) {
      Query q(c, kDeleteSlot);
      q.BindId(1, row->id).Bind(2, slot);
      q.Step();
    }
  });
}

bool DeleteObject(const std::string& type, const std::string& object) {
  if (!ObjectExists(type, object)) return true;
  return Write(type, [&](Connection& c) {
    if (auto row = FindRow(c, object)) {
      DeleteSlotsOf(c, row->id);
      Query q(c, kDeleteObject);
      q.BindId(1, row->id);
      q.Step();
    }
  });
}

bool ReplaceSlots(const std::string& type, const std::string& object,
                  const std::vector<Slot>& slots) {
  if (object.empty()) return false;
  return Write(type, [&](Connection& c) {
    const sqlite3_int64 id = EnsureObject(c, object, "");
    DeleteSlotsOf(c, id);
    for (const Slot& s : slots) {
      if (!s.name.empty()) Upsert(c, id, s.name, s.value);
    }
  });
}

bool WriteObjects(const std::string& type, const std::vector<Object>& objects, bool replace_all) {
  return Write(type, [&](Connection& c) {
    if (replace_all) {
      c.Run(kDeleteAllSlots);
      c.Run(kDeleteAllObjects);
    }
    for (const Object& o : objects) {
      sqlite3_int64 id = 0;
      if (auto row = FindRow(c, o.name)) {
        id = row->id;
        DeleteSlotsOf(c, id);
        Query q(c, kSetAttribute);
        q.BindId(1, id).Bind(2, o.attribute);
        q.Step();
      } else {
        id = EnsureObject(c, o.name, o.attribute);
      }
      for (const Slot& s : o.slots) Upsert(c, id, s.name, s.value);
    }
  });
}

}  // namespace host::rf
