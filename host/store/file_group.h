// The record files of one directory share one SQLite connection: each file
// is attached to it under a schema name of its own and kept in rollback-
// journal mode, so that one commit of the connection lands in every file it
// changed or in none (SQLite's super-journal makes a commit that spans
// attached files atomic; a write-ahead log would not).
//
// Internal to libblockmap_host (load_registry.cc drives it).
#ifndef BLOCKMAP_HOST_FILE_GROUP_H_
#define BLOCKMAP_HOST_FILE_GROUP_H_

#include <sqlite3.h>
#include <sys/types.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace host::rf {

// A failed SQLite call inside an operation; caught where the operation
// reports its result. `what` names the file and the call, `reason` is
// SQLite's own message; `code` its extended result code.
class SqlError : public std::runtime_error {
 public:
  SqlError(const std::string& what, int code, std::string reason)
      : std::runtime_error(what), code_(code), reason_(std::move(reason)) {}
  int code() const { return code_; }
  const std::string& reason() const { return reason_; }

 private:
  int code_;
  std::string reason_;
};

// The statements every record file prepares once.
enum Stmt : int {
  kFindObject,
  kInsertObject,
  kReadSlot,
  kUpsertSlot,
  kInsertSlot,
  kListSlots,
  kListSlotRange,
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
  kTouch,
  kStmtCount
};

class FileGroup;

// Counts the changes to which record files are attached where
// (attachments, detachments, closed connections, a transaction begun or
// ended, a file removed, a new store directory): a connection looked up
// under an older count may be gone, or stand for another file.
std::uint64_t ConnectionGeneration();
void NoteConnectionsChanged();

// An object's row: its id, its name as stored and its attribute.
struct ObjectRow {
  sqlite3_int64 id = 0;
  std::string name;
  std::string attribute;
};

// The slots of an object created in the open transaction: each slot's
// lower-case name and its place in the object's order (seq).
struct FreshObject {
  std::vector<std::pair<std::string, sqlite3_int64>> slots;
};

// The object rows a connection looked up or created in the group's open
// transaction, by lower-case name (nullopt: known to be absent), and the
// slots of the objects it created there. Only this process writes while
// the transaction holds its lock, so the rows stay true until the
// transaction ends; `epoch` names the transaction they belong to.
struct RowCache {
  std::uint64_t epoch = 0;
  std::unordered_map<std::string, std::optional<ObjectRow>> rows;
  std::unordered_map<sqlite3_int64, FreshObject> fresh;
  // The last object asked for, by its name exactly as asked (the calls of
  // one handle ask for the same object in a row).
  bool has_last = false;
  std::string last_name;
  std::optional<ObjectRow> last_row;
};

// `sql` with each "$." replaced by the quoted schema name, or dropped when
// `schema` is empty.
std::string Qualify(const char* sql, const std::string& schema);
// The statements that make a record file's schema (unqualified with an
// empty `schema`: the form SQLite keeps in the file).
std::vector<std::string> RecordSchema(const std::string& schema);

// One record file attached to its directory's connection, with its
// prepared statements (their tables qualified by the file's schema name).
class Connection {
 public:
  Connection(FileGroup& group, std::string path, std::string schema);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  const std::string& path() const { return path_; }
  const std::string& schema() const { return schema_; }
  FileGroup& group() const { return group_; }
  sqlite3* db() const;

  // The prepared statement, reset and ready for binding.
  sqlite3_stmt* Get(Stmt id);
  // Runs a statement that returns no rows.
  void Run(Stmt id);
  // Throws SqlError for SQLite's last error on this connection.
  [[noreturn]] void Fail(const std::string& what) const;
  std::string Error(const std::string& what) const;

  // True while the file on disk is still the one this connection opened.
  bool SameFileOnDisk() const;
  // Whether the open transaction has read or written this file.
  bool TouchedInTransaction() const;
  bool WrittenInTransaction() const;
  void FinalizeStatements();

  RowCache& row_cache() { return row_cache_; }

 private:
  FileGroup& group_;
  std::string path_;
  std::string schema_;
  std::array<sqlite3_stmt*, kStmtCount> stmts_{};
  RowCache row_cache_;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
};

// The connection of one directory and the record files attached to it.
// The first file opened is the connection's main database; the others are
// attached. Transactions are the group's: every file's writes between BEGIN
// and COMMIT commit together.
class FileGroup {
 public:
  // SQLite's limit of attached databases, plus the main one.
  static constexpr std::size_t kMaxFiles = 11;
  // How long a statement waits for another process's lock (a reader's, or a
  // writer's commit) before it fails.
  static constexpr int kBusyTimeoutMs = 30000;

  explicit FileGroup(std::string dir) : dir_(std::move(dir)) {}
  ~FileGroup();
  FileGroup(const FileGroup&) = delete;
  FileGroup& operator=(const FileGroup&) = delete;

  const std::string& dir() const { return dir_; }
  sqlite3* db() const { return db_; }
  bool InTransaction() const { return db_ != nullptr && !sqlite3_get_autocommit(db_); }

  // The file's connection if it is attached, else null.
  Connection* Find(const std::string& path) const;
  // Attaches the existing record file at `path`, or, with `create_schema`,
  // creates its schema and format marker (inside the open transaction, or
  // in a transaction of its own), so a file is absent or complete. With
  // `begin`, a transaction is begun (once the file is attached) when none is open.
  Connection* Attach(const std::string& path, bool create_schema, bool begin);
  // Opens an existing file read-only as the main database of a group that
  // is used for nothing else (reads that must leave the file unchanged).
  Connection* AttachReadOnly(const std::string& path);
  // Detaches the file; false when it cannot be (it is the main database,
  // or the open transaction has used it).
  bool Detach(const std::string& path);
  // Whether the group may be closed: no transaction and nothing held.
  bool Idle() const { return !InTransaction() && held_files == 0; }
  // The attached files in attachment order.
  std::vector<Connection*> Files() const;

  void Exec(const char* sql);
  // Names the group's current transaction for the row caches: it changes
  // whenever a transaction begins or ends, or a part of one is undone.
  std::uint64_t epoch() const { return epoch_; }
  void NewEpoch() {
    ++epoch_;
    NoteConnectionsChanged();  // a connection found for the transaction may not serve the next
  }
  // Commits the open transaction; on failure rolls it back and throws.
  void Commit();
  // Rolls back the open transaction, if any.
  void Rollback();

  // Loaded files of the group (their loads hold its transaction open).
  int held_files = 0;
  // Set when a failure lost work of the open transaction: the transaction
  // is then rolled back, never committed, when its last load is released.
  bool failed = false;

 private:
  void Open(const std::string& path);
  bool MakeRoom();
  // Gives the files attached inside the transaction that just ended the
  // group's synchronous=NORMAL, which SQLite refuses to set inside one.
  void SetPendingSafetyLevels();

  std::string dir_;
  sqlite3* db_ = nullptr;
  std::uint64_t epoch_ = 1;
  std::vector<std::unique_ptr<Connection>> files_;
  int next_schema_ = 1;
  // Schemas attached inside the open transaction, still at SQLite's FULL.
  std::vector<std::string> full_sync_schemas_;
};

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_FILE_GROUP_H_
