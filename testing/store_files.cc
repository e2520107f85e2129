/*
 * Reaches into a folder's SQLite database directly, bypassing the record library. The parts table
 * gives each record file an id, and its data sits in the tables p<id>_objects and p<id>_slots. The
 * ByHand and Foreign helpers look up that id and pass statements to RunSql, while RecordFilePages
 * finds page numbers that OverwritePage can take. Each SQL helper opens and closes its own
 * connection.
 */
#include "testing/store_files.h"

#include <sqlite3.h>

#include <fstream>
#include <stdexcept>

namespace blockmap_testing {

std::string StoreFile(const std::string& dir) { return dir + "/records.db"; }

void RunSql(const std::string& dir, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open(StoreFile(dir).c_str(), &db) != SQLITE_OK ||
      sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    // The message belongs to the connection, so it is copied before the close. SQLite can hand out
    // a handle even when opening fails, so the close is needed on that path too.
    const std::string error = sqlite3_errmsg(db);
    sqlite3_close(db);
    throw std::runtime_error(dir + ": " + error);
  }
  sqlite3_close(db);
}

std::vector<long> RecordFilePages(const std::string& dir, const std::string& name) {
  sqlite3* db = nullptr;
  std::vector<long> pages;
  if (sqlite3_open(StoreFile(dir).c_str(), &db) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    // Matching on tbl_name brings in the indexes along with their tables. For id 3 the tables are
    // p3_objects and p3_slots. If SQLite lacks the dbstat table, the prepare fails and the result
    // is empty.
    const char* sql =
        "SELECT pageno FROM dbstat WHERE name IN (SELECT name FROM sqlite_schema WHERE tbl_name "
        "IN (SELECT 'p' || id || '_objects' FROM parts WHERE name = ?1 UNION SELECT 'p' || id || "
        "'_slots' FROM parts WHERE name = ?1)) ORDER BY pageno";
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK) {
      sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
      while (sqlite3_step(s) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return pages;
}

void OverwritePage(const std::string& dir, long page, std::size_t offset, const std::string& bytes) {
  // Opening for both input and output keeps the existing content; output alone would truncate the
  // database.
  std::fstream f(StoreFile(dir), std::ios::in | std::ios::out | std::ios::binary);
  // Pages count from 1 and are taken as 4096 bytes: page 3 with offset 100 seeks to 2 * 4096 + 100
  // = 8292.
  f.seekp(static_cast<std::streamoff>((page - 1) * 4096 + static_cast<long>(offset)));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

namespace {

long PartId(const std::string& dir, const std::string& name) {
  sqlite3* db = nullptr;
  sqlite3_open(StoreFile(dir).c_str(), &db);
  sqlite3_stmt* s = nullptr;
  long id = 0;
  sqlite3_prepare_v2(db, "SELECT id FROM parts WHERE name = ?1", -1, &s, nullptr);
  sqlite3_bind_text(s, 1, name.c_str(), -1, SQLITE_TRANSIENT);
  if (sqlite3_step(s) == SQLITE_ROW) id = sqlite3_column_int64(s, 0);
  sqlite3_finalize(s);
  sqlite3_close(db);
  // An id of 0 means that no row matched; the connection is already closed when this throws.
  if (id == 0) throw std::runtime_error(name + ": no such record file in " + dir);
  return id;
}

}  // namespace

void RemoveRecordFileByHand(const std::string& dir, const std::string& name) {
  const std::string p = "p" + std::to_string(PartId(dir, name)) + "_";
  // The whole statement text, including the second id lookup, is built before RunSql deletes the
  // parts row.
  RunSql(dir, "DROP TABLE " + p + "slots; DROP TABLE " + p + "objects; DELETE FROM parts WHERE id = " +
                  std::to_string(PartId(dir, name)));
}

void EmptyRecordFileByHand(const std::string& dir, const std::string& name) {
  const std::string p = "p" + std::to_string(PartId(dir, name)) + "_";
  // The tables and the parts row stay, so the record file still exists but holds nothing.
  RunSql(dir, "DELETE FROM " + p + "slots; DELETE FROM " + p + "objects");
}

void MakeRecordFileForeign(const std::string& dir, const std::string& name) {
  const std::string p = "p" + std::to_string(PartId(dir, name)) + "_";
  // Only the slots table changes shape; the objects table and the parts row remain as they were.
  RunSql(dir, "DROP TABLE " + p + "slots; CREATE TABLE " + p + "slots(x); INSERT INTO " + p +
                  "slots VALUES (1)");
}

}  // namespace blockmap_testing
