// The record files of one directory are the parts of one SQLite database
// in that directory, kept with a write-ahead log: each record file is a
// named pair of tables in it, so that one commit lands in every record file
// it changed or in none, wherever the directory is moved or copied.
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
#include <utility>
#include <vector>

#include "slot_cache.h"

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

// Objects read ahead by one statement (kFindObjectsWithSlots).
constexpr int kPrefetchObjects = 50;

// The statements every record file prepares once.
enum Stmt : int {
  kFindObject,
  kFindObjectsWithSlots,  // kPrefetchObjects names at once
  kFindObjectWithSlots,   // one name
  kInsertObject,
  kReadSlot,
  kUpsertSlot,
  kListSlots,
  kListSlotsByName,
  kListSlotRange,
  kDeleteSlot,
  kDeleteSlots,
  kDeleteObject,
  kListObjects,
  kDeleteAllSlots,
  kDeleteAllObjects,
  kSetAttribute,
  kReadNextSeq,
  kWriteNextSeq,
  kSavepoint,
  kReleaseSavepoint,
  kRollbackSavepoint,
  kStmtCount
};

class FileGroup;

// Counts the changes to which record files are attached where
// (attachments, detachments, closed connections, a transaction begun or
// ended, a file removed, a new store directory): a connection looked up
// under an older count may be gone, or stand for another file.
std::uint64_t ConnectionGeneration();
void NoteConnectionsChanged();
// Counts, per record file, the transactions of this process that wrote it,
// and the databases opened (for RecordFileStamp).
void NotePartWritten(const std::string& path);
std::uint64_t PartWrites(const std::string& path);
void NoteStoreOpened();
std::uint64_t StoresOpened();
// A URI that opens `path` read-only.
std::string ReadOnlyUri(const std::string& path);

// An object's row: its id, its name as stored and its attribute.
struct ObjectRow {
  sqlite3_int64 id = 0;
  std::string name;
  std::string attribute;
};

// The object rows a connection looked up or created in the group's open
// transaction, by lower-case name (nullopt: known to be absent). Only this process writes while
// the transaction holds its lock, so the rows stay true until the
// transaction ends; `epoch` names the transaction they belong to.
struct RowCache {
  std::uint64_t epoch = 0;
  std::unordered_map<std::string, std::optional<ObjectRow>> rows;
  // The slot values read and written in the transaction (they carry with
  // the rows).
  SlotCache slots;
  // The last object asked for, by its name exactly as asked (the calls of
  // one handle ask for the same object in a row), and its entry in `rows`
  // (entries are never erased but with the whole map, which drops it).
  bool has_last = false;
  std::string last_name;
  const std::optional<ObjectRow>* last_row = nullptr;
};

// The name of the database of a directory's record files.
constexpr char kStoreFileName[] = "records.db";
// The database of the directory's record files.
std::string StorePathOf(const std::string& dir);

// `sql` with each "$." replaced by the part's table prefix ("p7_"), or
// dropped when `prefix` is empty (a record file of the older layout, one
// database per record file).
std::string Qualify(const char* sql, const std::string& prefix);
// The statements that make a record file's tables in a store of the
// format `version` (docs/record-files.md).
std::vector<std::string> RecordSchema(const std::string& prefix, int version = 2);
// The tables of a record file of the older layout (one database per file).
std::vector<std::string> LegacyRecordSchema();
// The store's own tables and its format marker.
std::vector<std::string> StoreSchema();
// The table prefix of the part with this id.
std::string PartPrefix(sqlite3_int64 id);

// One record file of its directory's database, with its prepared
// statements (their tables named with the part's prefix).
class Connection {
 public:
  Connection(FileGroup& group, std::string path, std::string part, std::string prefix);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // The record file's path ("<dir>/<type>.rmq"), as messages name it.
  const std::string& path() const { return path_; }
  // The part's name (the type's last path element) and table prefix.
  const std::string& part() const { return part_; }
  const std::string& prefix() const { return prefix_; }
  FileGroup& group() const { return group_; }
  sqlite3* db() const;

  // The prepared statement, reset and ready for binding.
  sqlite3_stmt* Get(Stmt id);
  // Runs a statement that returns no rows.
  void Run(Stmt id);
  // Throws SqlError for SQLite's last error on this connection.
  [[noreturn]] void Fail(const std::string& what) const;
  std::string Error(const std::string& what) const;

  // Whether the open transaction has written this record file.
  bool WrittenInTransaction() const;
  void MarkWritten();
  // Whether the part was created by the open transaction (a rollback
  // takes it away again).
  bool CreatedInTransaction() const;
  void MarkCreated();
  void ClearCreated();
  void FinalizeStatements();

  RowCache& row_cache() { return row_cache_; }

  // The place of a slot to be inserted: the record file's next one. The
  // counter comes with the transaction's snapshot (or is read at its first
  // new slot), moves on in memory, and is stored by StoreNextSeq before the
  // transaction commits; numbers a rolled-back write took are left unused.
  sqlite3_int64 TakeNextSeq();
  // Stores the counter when it moved past the stored one in the open
  // transaction, `spare` places further on: the places up to the stored
  // counter are this connection's while no one else writes, so the next
  // transactions store nothing until they are used up.
  void StoreNextSeq(sqlite3_int64 spare);
  // Forgets the counter for this transaction (it ended, or a new one
  // begins).
  void ForgetNextSeq() { seq_loaded_ = false; }
  // At a commit: the counter in memory carries into the next transaction
  // (KeepNextSeq, if it committed) or not at all.
  void KeepNextSeq(bool keep) { seq_kept_ = keep && seq_loaded_; }
  // At the next transaction's snapshot, which read `stored` as the stored
  // counter: the counter kept in memory goes on when `carry` (nothing else
  // wrote since the commit) and the stored one is still its own.
  void CarryNextSeq(bool carry, std::optional<sqlite3_int64> stored);
  // The part's id (parts.id), 0 for a file of the older layout.
  sqlite3_int64 part_id() const { return part_id_; }

 private:
  FileGroup& group_;
  std::string path_;
  std::string part_;
  std::string prefix_;
  std::array<sqlite3_stmt*, kStmtCount> stmts_{};
  RowCache row_cache_;
  sqlite3_int64 part_id_ = 0;
  bool seq_loaded_ = false;
  bool seq_kept_ = false;
  sqlite3_int64 next_seq_ = 0;
  sqlite3_int64 stored_seq_ = 0;
  std::uint64_t written_ = 0;  // the transaction serial of the last write
  std::uint64_t created_ = 0;  // the transaction serial that created the part
};

// Why a directory's database cannot be used: not an SQLite database,
// another schema, a newer version. It is never written, replaced or
// deleted.
class ForeignStore : public std::runtime_error {
 public:
  explicit ForeignStore(const std::string& why) : std::runtime_error(why) {}
};
// Why one record file of a sound database cannot be used (its tables are
// not a record file's).
class ForeignPart : public std::runtime_error {
 public:
  explicit ForeignPart(const std::string& why) : std::runtime_error(why) {}
};

// The connection of one directory's database and its record files. Its
// transactions span every record file of the directory.
class FileGroup {
 public:
  // How long a statement waits for another process's lock (another
  // writer's commit, a checkpoint) before it fails.
  static constexpr int kBusyTimeoutMs = 30000;

  explicit FileGroup(std::string dir);
  ~FileGroup();
  FileGroup(const FileGroup&) = delete;
  FileGroup& operator=(const FileGroup&) = delete;

  const std::string& dir() const { return dir_; }
  const std::string& store_path() const { return store_path_; }
  sqlite3* db() const { return db_; }
  bool InTransaction() const { return db_ != nullptr && !sqlite3_get_autocommit(db_); }

  // Opens the directory's database; with `create` a missing one is created
  // (converting the record files of the older layout found there). False
  // when it is missing and `create` is not set. Throws ForeignStore for a
  // file that is not a record store, SqlError when it cannot be opened.
  bool Open(bool create);
  // Opens the database for reading only, leaving every file as it is.
  void OpenReadOnly();
  // The store's format version (1: as earlier builds made it, read only
  // where it could not be converted; 2: this build's).
  int version() const { return version_; }
  // The record file's connection if it is known, else null.
  Connection* Find(const std::string& path) const;
  // The record file `path` (part `part`): null when the part is missing
  // and `create` is not set; with `create` a missing part gets its tables
  // (inside the open transaction, or in a transaction of its own), so a
  // record file is absent or complete. Throws SqlError.
  Connection* AttachPart(const std::string& path, const std::string& part, bool create);
  // A record file of the older layout, opened read-only as its own
  // database: the group is then used for nothing else.
  Connection* AttachLegacyReadOnly(const std::string& path);
  // Removes the part inside the open transaction (or one of its own).
  void RemovePart(const std::string& path);
  // Whether the group may be closed: no transaction and nothing held.
  bool Idle() const { return !InTransaction() && held_files == 0; }
  // The known record files.
  std::vector<Connection*> Files() const;

  void Exec(const char* sql);
  // Begins a transaction.
  void Begin(const char* how = "BEGIN");
  // Names the group's current transaction for the row caches: it changes
  // whenever a transaction begins or ends, or a part of one is undone.
  // Rows cached under an earlier epoch are then true only where
  // CarriesRows says so.
  std::uint64_t epoch() const { return epoch_; }
  void NewEpoch() {
    ++epoch_;
    chain_start_ = epoch_;
    NoteConnectionsChanged();  // a connection found for the transaction may not serve the next
  }
  // Counts the transactions begun.
  std::uint64_t serial() const { return serial_; }
  // Stores the slot counters of the record files the open transaction
  // wrote (`spare` places on: Connection::StoreNextSeq); forgets them all
  // (at every end of a transaction).
  void StoreNextSeqs(sqlite3_int64 spare);
  void ForgetNextSeqs();
  // The part's stored slot counter as the open transaction's snapshot read
  // it (HoldSnapshot); false when that read did not give it.
  bool SnapshotNextSeq(sqlite3_int64 part_id, sqlite3_int64* next_seq) const;
  // Commits the open transaction; on failure rolls it back and throws.
  void Commit();
  // Rolls back the open transaction, if any.
  void Rollback();
  // True while the database on disk is the one this group opened.
  bool SameStoreOnDisk() const;
  // Reads the database once inside the open transaction, so that it reads
  // one committed state from then on; the read gives every record file's
  // slot counter.
  void HoldSnapshot();
  // Whether the rows cached under `cache_epoch` (an earlier transaction's)
  // stay true in the open transaction: it took its snapshot with the data
  // version as the last commit left it (nothing else wrote since), and so
  // did every transaction back to the one of `cache_epoch`, none of them
  // rolled back or undone in part. So a caller of one block after another
  // reads its objects once.
  bool CarriesRows(std::uint64_t cache_epoch) const {
    return carry_to_ != 0 && epoch_ == carry_to_ && cache_epoch >= chain_start_;
  }

  // Loaded files of the group (their loads hold its transaction open).
  int held_files = 0;
  // Set when a failure lost work of the open transaction: the transaction
  // is then rolled back, never committed, when its last load is released.
  bool failed = false;

 private:
  void OpenConnection(const std::string& path, int flags);
  // Checks the store's format marker; creates the schema of an empty one.
  void Prepare(bool create);
  // Converts a store of version 1 to this build's format in one
  // transaction (left as it is where it cannot be written).
  void Upgrade();
  // Drops the parts created by a transaction that was rolled back.
  void ForgetUncommittedParts();

  std::string dir_;
  std::string store_path_;
  sqlite3* db_ = nullptr;
  dev_t dev_ = 0;
  ino_t ino_ = 0;
  int version_ = 2;
  std::uint64_t epoch_ = 1;
  std::uint64_t serial_ = 1;
  std::uint64_t snapshot_ = 0;  // the serial whose transaction holds a snapshot
  // The slot counters (part id, next_seq) the open transaction's snapshot
  // read, while `seqs_read_`.
  std::vector<std::pair<sqlite3_int64, sqlite3_int64>> snapshot_seqs_;
  bool seqs_read_ = false;
  sqlite3_stmt* snapshot_stmt_ = nullptr;
  // BEGIN, COMMIT and the snapshot's read, prepared once: they run at
  // every transaction. PrepareOnce prepares `sql` into `*stmt` unless it
  // is there; RunPrepared also steps it to its end.
  bool PrepareOnce(sqlite3_stmt** stmt, const char* sql);
  bool RunPrepared(sqlite3_stmt** stmt, const char* sql);
  // The connection's last error, named by the database, with `code`.
  SqlError LastError(int code) const;
  sqlite3_stmt* begin_stmt_ = nullptr;
  sqlite3_stmt* commit_stmt_ = nullptr;
  // The database's data version after this group's last commit, and the
  // first epoch whose rows were still true in that transaction (kept_: set
  // by a commit, used by the next snapshot). chain_start_: the first epoch
  // whose rows are true in the open transaction; carry_to_: the epoch of
  // the open transaction when its snapshot carried rows into it.
  bool DataVersion(unsigned* version) const;
  bool kept_ = false;
  unsigned kept_version_ = 0;
  std::uint64_t kept_chain_ = 0;
  std::uint64_t chain_start_ = 1;
  std::uint64_t carry_to_ = 0;
  std::vector<std::unique_ptr<Connection>> files_;
};

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_FILE_GROUP_H_
