#include "file_group.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <cstring>

#include <algorithm>
#include <string>
#include <utility>

#include "blockmap/random_id.h"
#include "record_check.h"
#include "store_convert.h"
#include "store_faults.h"
#include "store_identity.h"
#include "store_log.h"

namespace host::rf {

namespace {

// Page cache per connection, in KiB (a negative cache_size). A
// mapping run inserts each block's entries at random places in a few
// index objects of the whole case (keyed by unit-op ids) and reads others
// so; at 100,000 blocks their pages outgrow a 4 MB cache, and each page
// read again from the file costs a system call. 12 MB holds most of them:
// 5% less time for 8 MB more memory at that size, where 16 MB gained
// nothing more. The operating system's file cache holds the rest.
constexpr int kCacheKib = 12288;

// The statements, with "$." where the file's schema name goes.
constexpr std::array<const char*, kStmtCount> kSql = {
    "SELECT id, name, attribute FROM $.objects WHERE name = ?1",
    "SELECT o.id, o.name, o.attribute, s.name, s.kind, s.text, s.number, s.units FROM $.objects o "
    "LEFT JOIN $.slots s ON s.object_id = o.id WHERE o.name IN ("
    "?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, "
    "?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, "
    "?21, ?22, ?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30, "
    "?31, ?32, ?33, ?34, ?35, ?36, ?37, ?38, ?39, ?40, "
    "?41, ?42, ?43, ?44, ?45, ?46, ?47, ?48, ?49, ?50)",
    "SELECT o.id, o.name, o.attribute, s.name, s.kind, s.text, s.number, s.units FROM $.objects o "
    "LEFT JOIN $.slots s ON s.object_id = o.id WHERE o.name = ?1",
    "INSERT INTO $.objects(name, attribute) VALUES (?1, ?2)",
    "SELECT kind, text, number, units FROM $.slots WHERE object_id = ?1 AND name = ?2",
    // A new slot takes the place ?7 (the record file's next); a slot that
    // exists keeps its place.
    "INSERT INTO $.slots(object_id, name, seq, kind, text, number, units) VALUES "
    "(?1, ?2, ?7, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(object_id, name) DO UPDATE SET kind = excluded.kind, text = excluded.text, "
    "number = excluded.number, units = excluded.units",
    "SELECT name, kind, text, number, units FROM $.slots WHERE object_id = ?1 ORDER BY seq",
    // In key order, without sorting: for reads that keep no order.
    "SELECT name, kind, text, number, units FROM $.slots WHERE object_id = ?1",
    "SELECT name, kind, text, number, units FROM $.slots WHERE object_id = ?1 AND name >= ?2 AND "
    "name < ?3",
    "DELETE FROM $.slots WHERE object_id = ?1 AND name = ?2",
    "DELETE FROM $.slots WHERE object_id = ?1",
    "DELETE FROM $.objects WHERE id = ?1",
    "SELECT id, name, attribute FROM $.objects ORDER BY id",
    "DELETE FROM $.slots",
    "DELETE FROM $.objects",
    "UPDATE $.objects SET attribute = ?2 WHERE id = ?1",
    "SELECT next_seq FROM parts WHERE id = $#",
    "UPDATE parts SET next_seq = ?1 WHERE id = $# AND next_seq < ?1",
    "SAVEPOINT write_op",
    "RELEASE write_op",
    "ROLLBACK TO write_op",
};

// The tables of one record file (docs/record-files.md). A slot's place
// (seq) comes from its record file's counter, `parts.next_seq`, kept in
// memory during a transaction and stored at its commit: so a new slot goes
// after every slot there, without an index on (object_id, seq) that every
// insert would have to keep (a third of the pages a commit wrote).
constexpr const char* kPartSchema[] = {
    "CREATE TABLE $.objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
    " attribute TEXT NOT NULL DEFAULT '')",
    "CREATE UNIQUE INDEX $.objects_by_name ON $.objects(name)",
    "CREATE TABLE $.slots(object_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
    " seq INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',"
    " number REAL NOT NULL DEFAULT 0, units TEXT NOT NULL DEFAULT '',"
    " PRIMARY KEY(object_id, name)) WITHOUT ROWID",
};

// A record file in a store of version 1, and a file of the older layout
// (one database per record file, with an empty prefix), has the same
// tables and one index more, through which the next place was found.
constexpr char kSlotsInOrderV1[] = "CREATE INDEX $.slots_in_order ON $.slots(object_id, seq)";

// The store's own tables: its format marker and identity, and the record
// files it holds by name (compared exactly: "MAPPREVW" and "mapprevw" are
// two record files, as they are two files on a file system that tells
// letter case apart).
constexpr const char* kStoreSchema[] = {
    "CREATE TABLE store_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID",
    "CREATE TABLE parts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE,"
    " next_seq INTEGER NOT NULL DEFAULT 1)",
};

std::uint64_t g_connection_generation = 1;

// The row of the store's format marker.
constexpr char kStoreFormat[] = "blockmap-record-store";
constexpr char kStoreVersion[] = "2";
// The version before it, which a writer converts on open (Upgrade).
constexpr char kStoreVersion1[] = "1";

// A WAL beyond this many pages (64 MB) is copied into the database after
// a commit (SQLite's default is 1,000 pages; a larger log writes each page
// of a large batch once instead of several times, and syncs less often:
// single-block commits ran 9% faster than with 4,096 pages).
constexpr int kAutoCheckpointPages = 16384;
// After a checkpoint the log is cut back to this size (a little over the
// log the threshold lets grow, so that it is not cut and grown each time).
constexpr long kJournalSizeLimit = 72L << 20;

// The slot places a commit stores ahead of what its record file used
// (Connection::StoreNextSeq): a host mapping one block per call then
// stores each counter once in some hundreds of calls, not at every commit.
// Places only need to grow, so the ones never used are no loss.
constexpr sqlite3_int64 kSeqSpare = 4096;

// The first read of a transaction, which starts its snapshot: every record
// file's slot counter.
constexpr char kSnapshotSql[] = "SELECT id, next_seq FROM parts";

// The texts of the first column of every row of `sql`.
std::vector<std::string> Column(sqlite3* db, const std::string& sql, const std::string& what) {
  sqlite3_stmt* s = nullptr;
  std::vector<std::string> out;
  int rc = sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      out.emplace_back(p == nullptr ? "" : p);
    }
  }
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) {
    throw SqlError(what + ": " + sqlite3_errmsg(db), sqlite3_extended_errcode(db),
                   sqlite3_errmsg(db));
  }
  return out;
}

// Runs one statement of the parts table with `name` bound as ?1; a failure
// throws, naming the record file `path`.
void StepWithName(sqlite3* db, const char* sql, const std::string& name, const std::string& path) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  if (rc == SQLITE_OK) {
    sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
    rc = sqlite3_step(s);
  }
  const int code = sqlite3_extended_errcode(db);
  const std::string reason = sqlite3_errmsg(db);
  sqlite3_finalize(s);
  if (rc != SQLITE_DONE) throw SqlError(path + ": " + reason, code, reason);
}

}  // namespace

std::uint64_t ConnectionGeneration() { return g_connection_generation; }
void NoteConnectionsChanged() { ++g_connection_generation; }

namespace {
std::unordered_map<std::string, std::uint64_t>& PartWriteCounts() {
  static std::unordered_map<std::string, std::uint64_t> counts;
  return counts;
}
std::uint64_t g_stores_opened = 0;
}  // namespace

void NotePartWritten(const std::string& path) { ++PartWriteCounts()[path]; }
std::uint64_t PartWrites(const std::string& path) {
  auto it = PartWriteCounts().find(path);
  return it == PartWriteCounts().end() ? 0 : it->second;
}
void NoteStoreOpened() { ++g_stores_opened; }
std::uint64_t StoresOpened() { return g_stores_opened; }

std::string ReadOnlyUri(const std::string& path) {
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
  return uri + "?mode=ro";
}

std::string StorePathOf(const std::string& dir) {
  return dir.empty() ? std::string(kStoreFileName) : dir + "/" + kStoreFileName;
}

std::string PartPrefix(sqlite3_int64 id) { return "p" + std::to_string(id) + "_"; }

// `sql` with its "$." replaced by the table prefix (dropped when empty)
// and its "$#" by the part's id ("p7_": 7; none: 0).
std::string Qualify(const char* sql, const std::string& prefix) {
  const std::string id =
      prefix.size() > 2 ? prefix.substr(1, prefix.size() - 2) : std::string("0");
  std::string out;
  for (const char* p = sql; *p != '\0'; ++p) {
    if (p[0] == '$' && p[1] == '.') {
      out += prefix;
      ++p;
    } else if (p[0] == '$' && p[1] == '#') {
      out += id;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

std::vector<std::string> StoreSchema() {
  std::vector<std::string> out(std::begin(kStoreSchema), std::end(kStoreSchema));
  // The marker, and an identity of the store's own, made at its creation;
  // its tag in the header ties the database's log to it (store_log.h).
  const std::string id = blockmap::RandomHexId();
  out.push_back(std::string("INSERT INTO store_meta VALUES ('format', '") + kStoreFormat +
                "'), ('version', '" + kStoreVersion + "'), ('id', '" + id + "')");
  out.push_back("PRAGMA application_id = " +
                std::to_string(static_cast<std::int32_t>(LogTagOf(id))));
  return out;
}

std::vector<std::string> RecordSchema(const std::string& prefix, int version) {
  std::vector<std::string> out;
  for (const char* sql : kPartSchema) out.push_back(Qualify(sql, prefix));
  if (version == 1) out.push_back(Qualify(kSlotsInOrderV1, prefix));
  return out;
}

std::vector<std::string> LegacyRecordSchema() { return RecordSchema("", 1); }

// ---- Connection -------------------------------------------------------------------

Connection::Connection(FileGroup& group, std::string path, std::string part, std::string prefix)
    : group_(group), path_(std::move(path)), part_(std::move(part)), prefix_(std::move(prefix)) {
  if (prefix_.size() > 2) part_id_ = std::stoll(prefix_.substr(1, prefix_.size() - 2));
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
    const std::string sql = Qualify(kSql[id], prefix_);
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

bool Connection::WrittenInTransaction() const {
  return group_.InTransaction() && written_ == group_.serial();
}

void Connection::MarkWritten() {
  if (written_ == group_.serial() && group_.InTransaction()) return;
  written_ = group_.serial();
  NotePartWritten(path_);
}

sqlite3_int64 Connection::TakeNextSeq() {
  if (!seq_loaded_ || !group_.InTransaction()) {
    if (!group_.InTransaction() || !group_.SnapshotNextSeq(part_id_, &next_seq_)) {
      sqlite3_stmt* s = Get(kReadNextSeq);
      const int rc = sqlite3_step(s);
      next_seq_ = rc == SQLITE_ROW ? sqlite3_column_int64(s, 0) : 0;
      sqlite3_reset(s);
      if (rc != SQLITE_ROW) Fail("read the next slot place");
    }
    stored_seq_ = next_seq_;
    seq_loaded_ = group_.InTransaction();
  }
  return next_seq_++;
}

void Connection::StoreNextSeq(sqlite3_int64 spare) {
  if (!seq_loaded_ || next_seq_ <= stored_seq_) return;
  sqlite3_stmt* s = Get(kWriteNextSeq);
  sqlite3_bind_int64(s, 1, next_seq_ + spare);
  const int rc = sqlite3_step(s);
  sqlite3_reset(s);
  if (rc != SQLITE_DONE) Fail("store the next slot place");
  stored_seq_ = next_seq_ + spare;
}

void Connection::CarryNextSeq(bool carry, std::optional<sqlite3_int64> stored) {
  // A counter the transaction already took places from goes on as it is
  // (a snapshot taken after the transaction's first statements).
  if (!seq_loaded_) {
    // Places from next_seq_ up to the stored counter are free only while
    // the stored counter is the one this connection's last commit left.
    seq_loaded_ = carry && seq_kept_ && stored && *stored == stored_seq_ && next_seq_ <= *stored;
  }
  seq_kept_ = false;
}

bool Connection::CreatedInTransaction() const { return created_ != 0; }

void Connection::MarkCreated() { created_ = group_.serial(); }

void Connection::ClearCreated() { created_ = 0; }

// ---- FileGroup ----------------------------------------------------------------------

FileGroup::FileGroup(std::string dir) : dir_(std::move(dir)), store_path_(StorePathOf(dir_)) {}

FileGroup::~FileGroup() {
  NoteConnectionsChanged();
  files_.clear();  // statements first
  sqlite3_finalize(snapshot_stmt_);
  sqlite3_finalize(begin_stmt_);
  sqlite3_finalize(commit_stmt_);
  if (db_ != nullptr) {
    if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    // The last connection to close copies the log into the database
    // (synced) and removes it.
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
    throw SqlError(store_path_ + ": " + reason, sqlite3_extended_errcode(db_), reason);
  }
}

void FileGroup::Begin(const char* how) {
  ForgetUncommittedParts();
  ForgetNextSeqs();
  seqs_read_ = false;
  ++serial_;
  if (std::strcmp(how, "BEGIN") != 0) {
    Exec(how);
    return;
  }
  NewEpoch();  // cached rows start over, unless the snapshot carries them
  if (!RunPrepared(&begin_stmt_, "BEGIN")) throw LastError(sqlite3_extended_errcode(db_));
}

SqlError FileGroup::LastError(int code) const {
  return SqlError(store_path_ + ": " + sqlite3_errmsg(db_), code, sqlite3_errmsg(db_));
}

bool FileGroup::PrepareOnce(sqlite3_stmt** stmt, const char* sql) {
  if (*stmt != nullptr) return true;
  if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, stmt, nullptr) == SQLITE_OK) {
    return true;
  }
  *stmt = nullptr;
  return false;
}

bool FileGroup::RunPrepared(sqlite3_stmt** stmt, const char* sql) {
  if (!PrepareOnce(stmt, sql)) return false;
  const int rc = sqlite3_step(*stmt);
  // The reset keeps the step's error on the connection for the message.
  sqlite3_reset(*stmt);
  return rc == SQLITE_DONE;
}

void FileGroup::StoreNextSeqs(sqlite3_int64 spare) {
  for (const auto& f : files_) f->StoreNextSeq(spare);
}

bool FileGroup::SnapshotNextSeq(sqlite3_int64 part_id, sqlite3_int64* next_seq) const {
  if (!seqs_read_ || snapshot_ != serial_ || part_id == 0) return false;
  for (const auto& [id, seq] : snapshot_seqs_) {
    if (id == part_id) {
      *next_seq = seq;
      return true;
    }
  }
  return false;
}

void FileGroup::ForgetNextSeqs() {
  for (const auto& f : files_) f->ForgetNextSeq();
}

void FileGroup::OpenConnection(const std::string& path, int flags) {
  InstallFaultHook();
  sqlite3* db = nullptr;
  // One thread uses a connection (the registry is not shared across
  // threads), so SQLite need not lock it around every call.
  const int rc = sqlite3_open_v2(path.c_str(), &db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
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

bool FileGroup::Open(bool create) {
  if (db_ != nullptr) return true;
  struct stat st {};
  if (::stat(store_path_.c_str(), &st) != 0) {
    // The record files of the older layout become the parts of a new
    // database, all of them or none, before anything else reads them.
    if (ConvertLegacyFolder(dir_)) {
      if (::stat(store_path_.c_str(), &st) != 0) return false;
    } else if (!create) {
      return false;
    }
  } else if (!S_ISREG(st.st_mode)) {
    throw ForeignStore("not a regular file");
  }
  try {
    OpenConnection(store_path_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    Prepare(true);
  } catch (...) {
    files_.clear();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
  NoteStoreOpened();
  return true;
}

void FileGroup::OpenReadOnly() {
  // A read-write connection that writes nothing: as the last one to close
  // it removes the log and index files it opened, so the folder is left as
  // it was. Where the folder cannot be written, a read-only one.
  try {
    OpenConnection(store_path_, SQLITE_OPEN_READWRITE);
    Exec("PRAGMA query_only=1");
  } catch (const SqlError&) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    OpenConnection(ReadOnlyUri(store_path_), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  }
  try {
    Prepare(false);
  } catch (...) {
    sqlite3_close_v2(db_);
    db_ = nullptr;
    throw;
  }
}

void FileGroup::Prepare(bool writable) {
  struct stat st {};
  if (::stat(store_path_.c_str(), &st) == 0) {
    dev_ = st.st_dev;
    ino_ = st.st_ino;
  }
  if (st.st_size > 0) {
    // Read through the connection's own file: opening and closing the file
    // anew would drop every lock this process holds on it (POSIX locks
    // belong to the process, not to a descriptor), so that another process
    // could check the log into the database and remove it under a
    // transaction of ours. A read that fails is reported as such.
    char header[16] = {};
    sqlite3_file* file = nullptr;
    int rc = sqlite3_file_control(db_, "main", SQLITE_FCNTL_FILE_POINTER, &file);
    if (rc == SQLITE_OK && (file == nullptr || file->pMethods == nullptr)) rc = SQLITE_CANTOPEN;
    if (rc == SQLITE_OK) rc = file->pMethods->xRead(file, header, sizeof header, 0);
    if (rc != SQLITE_OK && rc != SQLITE_IOERR_SHORT_READ) {
      throw SqlError(store_path_ + ": could not be read", rc, sqlite3_errstr(rc));
    }
    if (std::memcmp(header, "SQLite format 3", 16) != 0) {
      throw ForeignStore("not an SQLite database");
    }
    // Before SQLite reads the log beside it, which it would replay.
    CheckStoreLog(db_, store_path_);
  }
  version_ = 2;
  std::vector<std::string> tables;
  try {
    tables = Column(db_, "SELECT name FROM sqlite_schema WHERE type = 'table'", store_path_);
  } catch (const SqlError& e) {
    if ((e.code() & 0xff) == SQLITE_NOTADB || (e.code() & 0xff) == SQLITE_CORRUPT) {
      throw ForeignStore(e.reason());
    }
    throw;
  }
  if (tables.empty()) {
    // A new database, or what an interrupted creation left: it holds
    // nothing, and its schema is written in one transaction.
    if (!writable) throw ForeignStore("an empty database");
    Exec("PRAGMA journal_mode=WAL");
    Begin("BEGIN IMMEDIATE");
    try {
      for (const std::string& sql : StoreSchema()) Exec(sql.c_str());
      Commit();
    } catch (...) {
      Rollback();
      throw;
    }
  } else {
    std::vector<std::string> values;
    try {
      values = Column(db_,
                      "SELECT value FROM store_meta WHERE key = 'format' OR key = 'version' "
                      "ORDER BY key",
                      store_path_);
    } catch (const SqlError& e) {
      throw ForeignStore("no record-store format marker");
    }
    if (values.size() != 2 || values[0] != kStoreFormat) {
      throw ForeignStore("no record-store format marker");
    }
    if (values[1] == kStoreVersion1) {
      version_ = 1;
    } else if (values[1] != kStoreVersion) {
      throw ForeignStore("record-store format version " + values[1] + " is not supported");
    }
  }
  CheckStoreIdentity(db_, dir_, writable);
  if (!writable) return;
  if (version_ == 1) Upgrade();
  TagStore(db_);
  // A committed transaction is in the log before the call returns: a killed
  // process never loses it. NORMAL syncs the log at each checkpoint, not at
  // each commit, so a power cut can lose the commits since the last
  // checkpoint, never a part of one (docs/record-files.md).
  Exec("PRAGMA journal_mode=WAL");
  Exec("PRAGMA synchronous=NORMAL");
  Exec(("PRAGMA cache_size=-" + std::to_string(kCacheKib)).c_str());
  Exec(("PRAGMA wal_autocheckpoint=" + std::to_string(kAutoCheckpointPages)).c_str());
  Exec(("PRAGMA journal_size_limit=" + std::to_string(kJournalSizeLimit)).c_str());
  FinishConversion(*this);
}

void FileGroup::Upgrade() {
  // One transaction: a kill leaves the store of version 1, which the next
  // writer converts. Where the database cannot be written it stays as it
  // is, read as version 1.
  try {
    Begin("BEGIN IMMEDIATE");
  } catch (const SqlError& e) {
    if ((e.code() & 0xff) == SQLITE_READONLY) return;
    throw;
  }
  try {
    const std::vector<std::string> version =
        Column(db_, "SELECT value FROM store_meta WHERE key = 'version'", store_path_);
    if (version.size() == 1 && version[0] == kStoreVersion) {  // another writer was first
      Commit();
      version_ = 2;
      return;
    }
    Exec("ALTER TABLE parts ADD COLUMN next_seq INTEGER NOT NULL DEFAULT 1");
    for (const std::string& id : Column(db_, "SELECT id FROM parts ORDER BY id", store_path_)) {
      const std::string prefix = "p" + id + "_";
      std::vector<std::string> schema = Column(db_,
                                               "SELECT sql FROM sqlite_schema WHERE tbl_name IN ('" +
                                                   prefix + "objects', '" + prefix + "slots')",
                                               store_path_);
      std::vector<std::string> expected = RecordSchema(prefix, 1);
      std::sort(schema.begin(), schema.end());
      std::sort(expected.begin(), expected.end());
      if (schema != expected) continue;  // not a record file's tables: left as they are
      Exec(("UPDATE parts SET next_seq = (SELECT coalesce(max(seq), 0) + 1 FROM " + prefix +
            "slots) WHERE id = " + id)
               .c_str());
      Exec(("DROP INDEX " + prefix + "slots_in_order").c_str());
    }
    Exec((std::string("UPDATE store_meta SET value = '") + kStoreVersion +
          "' WHERE key = 'version'")
             .c_str());
    Commit();
  } catch (...) {
    Rollback();
    throw;
  }
  version_ = 2;
}

Connection* FileGroup::AttachPart(const std::string& path, const std::string& part, bool create) {
  if (Connection* c = Find(path)) return c;
  sqlite3_int64 id = 0;
  {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT id FROM parts WHERE name = ?1", -1, &s, nullptr) !=
        SQLITE_OK) {
      throw SqlError(path + ": " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_),
                     sqlite3_errmsg(db_));
    }
    sqlite3_bind_text(s, 1, part.c_str(), -1, SQLITE_TRANSIENT);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
    const int code = sqlite3_extended_errcode(db_);
    const std::string reason = sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) throw SqlError(path + ": " + reason, code, reason);
  }
  bool created = false;
  if (id != 0) {
    // The part's tables must be a record file's: another program's tables
    // under its name are never written.
    const std::string prefix = PartPrefix(id);
    std::vector<std::string> schema =
        Column(db_,
               "SELECT sql FROM sqlite_schema WHERE tbl_name IN ('" + prefix + "objects', '" +
                   prefix + "slots')",
               path);
    std::vector<std::string> expected = RecordSchema(prefix, version_);
    std::sort(schema.begin(), schema.end());
    std::sort(expected.begin(), expected.end());
    if (schema != expected) throw ForeignPart("its tables are not a record file's");
  }
  if (id == 0) {
    if (!create) return nullptr;
    const bool own = !InTransaction();
    if (own) Begin("BEGIN IMMEDIATE");
    try {
      StepWithName(db_, "INSERT INTO parts(name) VALUES (?1)", part, path);
      id = sqlite3_last_insert_rowid(db_);
      for (const std::string& sql : RecordSchema(PartPrefix(id), version_)) Exec(sql.c_str());
      FaultPoint("create-file");
      if (own) Commit();
    } catch (...) {
      if (own) Rollback();
      throw;
    }
    created = !own;
  }
  auto conn = std::make_unique<Connection>(*this, path, part, PartPrefix(id));
  if (created) {
    conn->MarkCreated();
    conn->MarkWritten();
  }
  files_.push_back(std::move(conn));
  NoteConnectionsChanged();
  return files_.back().get();
}

Connection* FileGroup::AttachLegacyReadOnly(const std::string& path) {
  OpenConnection(LegacyReadOnlyUri(path), SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
  Exec(("PRAGMA cache_size=-" + std::to_string(kCacheKib)).c_str());
  files_.push_back(std::make_unique<Connection>(*this, path, "", ""));
  NoteConnectionsChanged();
  return files_.back().get();
}

void FileGroup::RemovePart(const std::string& path) {
  Connection* c = Find(path);
  if (c == nullptr) return;
  const std::string prefix = c->prefix();
  const std::string part = c->part();
  const bool own = !InTransaction();
  if (own) Begin("BEGIN IMMEDIATE");
  try {
    for (auto it = files_.begin(); it != files_.end(); ++it) {
      if (it->get() == c) {
        files_.erase(it);
        break;
      }
    }
    NoteConnectionsChanged();
    Exec(("DROP TABLE " + prefix + "objects").c_str());
    Exec(("DROP TABLE " + prefix + "slots").c_str());
    StepWithName(db_, "DELETE FROM parts WHERE name = ?1", part, path);
    if (own) Commit();
  } catch (...) {
    if (own) Rollback();
    throw;
  }
}

bool FileGroup::SameStoreOnDisk() const {
  struct stat st {};
  return ::stat(store_path_.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_;
}

void FileGroup::HoldSnapshot() {
  if (!InTransaction() || snapshot_ == serial_) return;
  seqs_read_ = false;
  snapshot_seqs_.clear();
  if (version_ < 2) {
    Column(db_, "SELECT count(*) FROM parts", store_path_);  // no counters there
  } else {
    if (!PrepareOnce(&snapshot_stmt_, kSnapshotSql)) throw LastError(sqlite3_extended_errcode(db_));
    int rc;
    while ((rc = sqlite3_step(snapshot_stmt_)) == SQLITE_ROW) {
      snapshot_seqs_.emplace_back(sqlite3_column_int64(snapshot_stmt_, 0),
                                  sqlite3_column_int64(snapshot_stmt_, 1));
    }
    const int code = sqlite3_extended_errcode(db_);
    sqlite3_reset(snapshot_stmt_);
    if (rc != SQLITE_DONE) {
      snapshot_seqs_.clear();
      throw LastError(code);
    }
    seqs_read_ = true;
  }
  snapshot_ = serial_;
  // The read has started the transaction: the database is as this group's
  // last commit left it when its data version has not moved since, and the
  // rows cached in that commit's transaction, and its slot counters, are
  // still true.
  unsigned version = 0;
  const bool carry = kept_ && DataVersion(&version) && version == kept_version_;
  if (carry) {
    chain_start_ = kept_chain_;
    carry_to_ = epoch_;
  } else {
    chain_start_ = epoch_;
    carry_to_ = 0;
  }
  kept_ = false;
  for (const auto& f : files_) {
    sqlite3_int64 stored = 0;
    f->CarryNextSeq(carry, SnapshotNextSeq(f->part_id(), &stored) ? std::optional(stored)
                                                                 : std::nullopt);
  }
}

bool FileGroup::DataVersion(unsigned* version) const {
  return sqlite3_file_control(db_, "main", SQLITE_FCNTL_DATA_VERSION, version) == SQLITE_OK;
}

void FileGroup::Commit() {
  if (!InTransaction()) return;
  const std::uint64_t chain = chain_start_;  // the rows true in this transaction
  const bool wrote = sqlite3_txn_state(db_, "main") == SQLITE_TXN_WRITE;
  if (wrote) {
    FaultPoint("before-commit");
    try {
      FaultPoint("commit");  // a throw here stands in for a commit that fails (tests)
    } catch (const std::runtime_error& e) {
      Rollback();
      throw SqlError(store_path_ + ": commit: " + e.what(), SQLITE_IOERR, e.what());
    }
    if (!SameStoreOnDisk()) {
      const std::string reason = "the database " + store_path_ +
                                 " was removed or replaced while the transaction was open";
      Rollback();
      throw SqlError(store_path_ + ": commit: " + reason, SQLITE_IOERR, reason);
    }
  }
  if (wrote) {
    try {
      StoreNextSeqs(kSeqSpare);
    } catch (const SqlError&) {
      Rollback();
      throw;
    }
  }
  for (const auto& f : files_) f->KeepNextSeq(true);
  ForgetNextSeqs();
  seqs_read_ = false;
  NewEpoch();
  if (!RunPrepared(&commit_stmt_, "COMMIT")) {
    SqlError error(store_path_ + ": commit: " + sqlite3_errmsg(db_), sqlite3_extended_errcode(db_),
                   sqlite3_errmsg(db_));
    Rollback();
    throw error;
  }
  for (const auto& f : files_) f->ClearCreated();
  // What was true in the transaction stays true while the data version,
  // read now, does not move: a read-only transaction's snapshot may be
  // older than the database, and then the next snapshot moves it.
  kept_ = DataVersion(&kept_version_);
  kept_chain_ = chain;
  if (wrote) FaultPoint("after-commit");
}

void FileGroup::Rollback() {
  kept_ = false;
  carry_to_ = 0;
  for (const auto& f : files_) f->KeepNextSeq(false);
  ForgetNextSeqs();
  seqs_read_ = false;
  NewEpoch();
  if (InTransaction()) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  ForgetUncommittedParts();
}

void FileGroup::ForgetUncommittedParts() {
  const auto gone = std::remove_if(files_.begin(), files_.end(),
                                   [](const auto& f) { return f->CreatedInTransaction(); });
  if (gone == files_.end()) return;
  files_.erase(gone, files_.end());
  NoteConnectionsChanged();
}

}  // namespace host::rf
