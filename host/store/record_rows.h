// Statements and rows of the record-file layer: the bound statement, the
// all-or-nothing write and the read around each record operation, and the
// object and slot rows they work on.
#ifndef BLOCKMAP_HOST_RECORD_ROWS_H_
#define BLOCKMAP_HOST_RECORD_ROWS_H_

#include <sqlite3.h>

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "file_group.h"
#include "load_registry.h"
#include "record_file.h"
#include "record_store_internal.h"
#include "store_failure.h"

namespace host::rf {

// A bound statement that is reset when it goes out of scope. Bound texts
// are not copied: each must outlive the statement's last Step.
class Query {
 public:
  Query(Connection& c, Stmt id) : conn_(c), stmt_(c.Get(id)) {}
  // Every use binds each parameter of its statement, so the bindings are
  // left to the next use (clearing them would be a pass over them all).
  ~Query() { sqlite3_reset(stmt_); }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int i, std::string_view text) {
    // A null pointer would bind SQL NULL; the empty text stays a text.
    sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_STATIC);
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
    conn_.Fail("step");
  }
  sqlite3_int64 Id(int col) const { return sqlite3_column_int64(stmt_, col); }
  int Int(int col) const { return sqlite3_column_int(stmt_, col); }
  bool Null(int col) const { return sqlite3_column_type(stmt_, col) == SQLITE_NULL; }
  // The column's text, valid until the next Step.
  std::string_view View(int col) const {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, col));
    return p == nullptr
               ? std::string_view()
               : std::string_view(p, static_cast<std::size_t>(sqlite3_column_bytes(stmt_, col)));
  }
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

// Runs `body` as one all-or-nothing write: a savepoint inside the
// transaction that loads hold open on the file's directory, or a
// transaction of its own when nothing there is loaded. Inside a
// transaction, a body that `single_statement` says makes one change only
// needs no savepoint: one SQL statement is all or nothing by itself. A failure inside a held
// transaction fails all of it: it is rolled back when its last load is
// released.
template <typename Body, typename Single>
bool Write(std::string_view type, Body&& body, Single&& single_statement) {
  if (type.empty()) return false;
  Connection* c = ConnectType(type, true);
  if (c == nullptr) return false;  // reported
  FileGroup& g = c->group();
  const bool held = g.held_files > 0;
  auto fail = [&](const std::string& why) {
    const std::string path = c->path();
    // Reporting fails every held transaction, this one among them.
    ReportFailure("Could not write record file " + path + ": " + why +
                  (held ? "; the transaction it belongs to will not be saved." : "."));
    if (held) {
      EnsureTransaction(g);
    } else {
      g.Rollback();
    }
    return false;
  };
  bool savepoint = true;
  bool own = false;  // the savepoint is the transaction: its release commits
  try {
    EnsureTransaction(g);
    // Outside a transaction a write is always a savepoint of its own: a new
    // slot also moves the record file's slot counter on (Upsert).
    own = !g.InTransaction();
    savepoint = own || !single_statement(*c);
    if (savepoint) c->Run(kSavepoint);
  } catch (const SqlError& e) {
    return fail(e.reason());
  }
  auto undo = [&] {
    g.NewEpoch();
    if (savepoint && g.InTransaction()) {
      sqlite3_exec(c->db(), "ROLLBACK TO write_op", nullptr, nullptr, nullptr);
      sqlite3_exec(c->db(), "RELEASE write_op", nullptr, nullptr, nullptr);
    }
  };
  try {
    body(*c);
    if (own) g.StoreNextSeqs(0);
    if (savepoint) c->Run(kReleaseSavepoint);
    if (own) {
      // Its cached rows are not carried: another process may write before
      // the next write of this file.
      g.ForgetNextSeqs();
      g.NewEpoch();
    }
    return true;
  } catch (const SqlError& e) {
    undo();
    return fail(e.reason());
  } catch (...) {  // out of memory
    undo();
    return fail("out of memory");
  }
}

template <typename Body>
bool Write(std::string_view type, Body&& body) {
  return Write(type, std::forward<Body>(body), [](Connection&) { return false; });
}

// Runs `body` on the file's connection for a read; `fallback` when the
// file reads as empty or the read fails. A failed read (damage found deep
// in a file, an I/O error) is reported, which fails the held transactions,
// since what they wrote from it cannot be trusted.
template <typename Result, typename Body>
Result Read(std::string_view type, Result fallback, Body&& body) {
  if (type.empty()) return fallback;
  try {
    Connection* c = ConnectType(type, false);
    if (c == nullptr) return fallback;
    EnsureTransaction(c->group());
    return body(*c);
  } catch (const SqlError& e) {
    ReportFailure("Could not read record file " + PathOf(type) + ": " + e.reason() + ".");
    return fallback;
  }
}

// Forgets every cached row of the connection (objects deleted, renamed in
// attribute, or a part of the transaction undone).
void ForgetRows(Connection& c);
// Records that the object is gone; the cached rows of the others stay true.
void ForgetDeletedRow(Connection& c, std::string_view object);

// The object's row (null when absent), through the row cache inside a
// transaction. It stays valid until the next lookup or write of the
// connection.
const ObjectRow* FindRow(Connection& c, std::string_view object);
// The object's id; a missing object is created with `attribute`.
sqlite3_int64 EnsureObject(Connection& c, std::string_view object, std::string_view attribute);
// A slot value from the columns of its row.
SlotValue ValueFromRow(int kind, std::string text, double number, std::string units);
// Reads the objects (at most kPrefetchObjects) with their slots into the
// row and slot caches, in one statement; outside a transaction, and for
// objects already known, it does nothing.
void PrefetchRows(Connection& c, const std::vector<std::string>& objects);
// The slot's row (false when absent), through the slot cache inside a
// transaction. Its texts point into the cache or into `hold`, and stay
// valid until the next read or write of the connection (or of `hold`).
bool ReadSlotRow(Connection& c, sqlite3_int64 object_id, std::string_view slot, SlotRow* row,
                 std::string* hold);
// The slot's value (nullopt when absent), as ReadSlotRow reads it.
std::optional<SlotValue> ReadSlotValue(Connection& c, sqlite3_int64 object_id,
                                       std::string_view slot);
// The text form of a slot's row (SlotValue::AsText of its value), and
// the same copied into a caller buffer as CopyTextBounded copies it.
std::string_view RowText(const SlotRow& row, std::string* number_text);
void CopyRowTextBounded(const SlotRow& row, char* out, std::size_t cap);
// Creates or replaces the slot's value; a new slot goes last in the
// object's order.
void Upsert(Connection& c, sqlite3_int64 object_id, std::string_view slot,
            const SlotValue& value);
// The same, of a value as its row is stored.
void Upsert(Connection& c, sqlite3_int64 object_id, std::string_view slot, const SlotRow& row);
// Deletes the slot.
void DeleteSlotRow(Connection& c, sqlite3_int64 object_id, std::string_view slot);
// The object's slots in order (names only when `with_values` is false).
std::vector<Slot> SlotsOf(Connection& c, sqlite3_int64 object_id, bool with_values);
// The object's slots whose names begin with `prefix` (ASCII letter case
// aside), in name order.
std::vector<Slot> SlotsWithPrefix(Connection& c, sqlite3_int64 object_id,
                                  const std::string& prefix);
// Deletes every slot of the object.
void DeleteSlotsOf(Connection& c, sqlite3_int64 object_id);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_RECORD_ROWS_H_
