// The space a record file takes in its folder's database: the pages of its
// tables and indexes, so that a command can tell before it starts whether
// the log of rewriting all of it fits on the disk.
#include <sqlite3.h>

#include <optional>
#include <string>

#include "file_group.h"
#include "host/record_store.h"
#include "load_registry.h"
#include "record_file.h"
#include "record_store_internal.h"

namespace host {

std::optional<std::uint64_t> RecordFileBytes(const std::string& type) {
  return rf::Safe(std::optional<std::uint64_t>(), [&]() -> std::optional<std::uint64_t> {
    rf::Connection* c = rf::ForRead(rf::PathOf(type));
    if (c == nullptr) return std::nullopt;
    // The pages of every b-tree of the part, counted by SQLite's page
    // statistics table in its per-tree form.
    const std::string sql =
        "SELECT coalesce(sum(pgsize), 0) FROM dbstat('main', 1) WHERE name IN (SELECT name FROM "
        "sqlite_schema WHERE tbl_name IN ('" +
        c->prefix() + "objects', '" + c->prefix() + "slots'))";
    sqlite3_stmt* s = nullptr;
    std::optional<std::uint64_t> bytes;
    if (sqlite3_prepare_v2(c->db(), sql.c_str(), -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      bytes = static_cast<std::uint64_t>(sqlite3_column_int64(s, 0));
    }
    sqlite3_finalize(s);
    if (!bytes) {
      // Without the statistics table: the whole database, an upper bound.
      sqlite3_int64 pages = 0, size = 0;
      for (const char* pragma : {"PRAGMA page_count", "PRAGMA page_size"}) {
        if (sqlite3_prepare_v2(c->db(), pragma, -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW) {
          (pragma[7] == 'c' ? pages : size) = sqlite3_column_int64(s, 0);
        }
        sqlite3_finalize(s);
      }
      bytes = static_cast<std::uint64_t>(pages * size);
    }
    return bytes;
  });
}

}  // namespace host
