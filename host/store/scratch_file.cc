// The removal of a scratch record file, one its user makes anew every time
// (the mapping preview): whatever is wrong with its tables, it is removed,
// so that damage to it never blocks the next use. A sound one is removed as
// any record file is.
#include <sqlite3.h>

#include <algorithm>
#include <string>
#include <vector>

#include "file_group.h"
#include "host/messages.h"
#include "host/record_store.h"
#include "load_registry.h"
#include "record_check.h"
#include "record_file.h"
#include "record_store_internal.h"
#include "store_failure.h"
#include "store_pin.h"

namespace host::rf {
namespace {

// Runs `sql` on the connection; false with `why` set when it fails.
bool Exec(sqlite3* db, const std::string& sql, std::string* why) {
  char* msg = nullptr;
  const int rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &msg);
  if (rc != SQLITE_OK && why != nullptr) *why = msg != nullptr ? msg : sqlite3_errmsg(db);
  sqlite3_free(msg);
  return rc == SQLITE_OK;
}

// Whether the part's tables are a record file's.
bool SoundSchema(sqlite3* db, const std::string& prefix, int version) {
  sqlite3_stmt* s = nullptr;
  std::vector<std::string> schema;
  const std::string sql = "SELECT sql FROM sqlite_schema WHERE tbl_name IN ('" + prefix +
                          "objects', '" + prefix + "slots')";
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      schema.emplace_back(text == nullptr ? "" : text);
    }
  }
  sqlite3_finalize(s);
  std::vector<std::string> expected = RecordSchema(prefix, version);
  std::sort(schema.begin(), schema.end());
  std::sort(expected.begin(), expected.end());
  return schema == expected;
}

// Takes the part's tables out of the database's schema without reading
// them (dropping a damaged table reads every page of it and fails), then
// rebuilds the database so that their pages are not left unused in it.
bool Discard(sqlite3* db, sqlite3_int64 id, const std::string& prefix, std::string* why) {
  if (!Exec(db, "BEGIN IMMEDIATE", why)) return false;
  const std::string names = "('" + prefix + "objects', '" + prefix + "slots')";
  sqlite3_stmt* s = nullptr;
  int version = 0;
  if (sqlite3_prepare_v2(db, "PRAGMA schema_version", -1, &s, nullptr) == SQLITE_OK &&
      sqlite3_step(s) == SQLITE_ROW) {
    version = sqlite3_column_int(s, 0);
  }
  sqlite3_finalize(s);
  // The schema's version changes with the edit, so that every connection
  // reads the schema again.
  const bool ok = Exec(db, "PRAGMA writable_schema=ON", why) &&
                  Exec(db, "DELETE FROM sqlite_schema WHERE tbl_name IN " + names, why) &&
                  Exec(db, "PRAGMA schema_version=" + std::to_string(version + 1), why) &&
                  Exec(db, "PRAGMA writable_schema=OFF", why) &&
                  Exec(db, "DELETE FROM parts WHERE id = " + std::to_string(id), why) &&
                  Exec(db, "COMMIT", why);
  if (!ok) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    Exec(db, "PRAGMA writable_schema=OFF", nullptr);
    return false;
  }
  // Without room for the rebuild the pages stay unused: nothing reads them.
  Exec(db, "VACUUM", nullptr);
  return true;
}

bool Corrupt(int code) { return (code & 0xff) == SQLITE_CORRUPT || (code & 0xff) == SQLITE_NOTADB; }

}  // namespace

bool RemoveScratchFile(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  if (r.loads.count(path) != 0) return false;
  const std::string dir = DirectoryOf(path);
  FileGroup* g = &r.GroupOf(path);
  if (g->db() != nullptr && g->Idle() && !g->SameStoreOnDisk()) {
    r.Close(dir);
    g = &r.GroupOf(path);
  }
  std::string part = path.substr(dir.empty() ? 0 : dir.size() + 1);
  if (part.size() > 4 && part.compare(part.size() - 4, 4, ".rmq") == 0) part.resize(part.size() - 4);
  auto fail = [&](const std::string& why) {
    ReportFailure("Could not remove record file " + path + ": " + why + ".");
    r.Settle(*g);
    return false;
  };
  try {
    if (!g->Open(false)) {
      r.Settle(*g);
      return RemoveFile(type);  // no database: a file of the older layout, or nothing
    }
  } catch (const ForeignStore& e) {
    ReportForeign(g->store_path(), e.what());
    r.Settle(*g);
    return false;
  } catch (const SqlError& e) {
    return fail(e.reason());
  }
  std::string why;
  const sqlite3_int64 id = PartId(g->db(), part, &why);
  if (id < 0) return fail(why);
  if (id == 0) {
    r.Settle(*g);
    return true;
  }
  const std::string prefix = PartPrefix(id);
  std::string damage;
  if (SoundSchema(g->db(), prefix, g->version())) {
    try {
      if (g->held_files > 0) EnsureTransaction(*g);
      if (g->AttachPart(path, part, false) != nullptr) g->RemovePart(path);
      ForgetPinnedPart(dir, part);
      r.Settle(*g);
      return true;
    } catch (const SqlError& e) {
      if (!Corrupt(e.code())) {
        if (g->InTransaction() && g->held_files == 0) g->Rollback();
        return fail(e.reason());
      }
      if (g->InTransaction() && g->held_files == 0) g->Rollback();
      damage = "was damaged (" + e.reason() + ")";
    }
  } else {
    damage = "was not a valid record file (its tables are not a record file's)";
  }
  // The forced removal needs the database to itself: not inside a
  // transaction of this process.
  if (!g->Idle()) return fail(damage);
  r.Close(dir);
  auto fail_closed = [&](const std::string& why) {
    ReportFailure("Could not remove record file " + path + ", which " + damage + ": " + why + ".");
    return false;
  };
  FileGroup fixer(dir);
  try {
    if (!fixer.Open(false)) return fail_closed("its database is gone");
  } catch (const std::exception& e) {
    return fail_closed(e.what());
  }
  if (!Discard(fixer.db(), id, prefix, &why)) return fail_closed(why);
  NoteConnectionsChanged();
  ForgetPinnedPart(dir, part);
  host::Message("The scratch record file " + path + " " + damage +
                "; it was removed and is made anew.");
  return true;
}

}  // namespace host::rf

namespace host {

bool RemoveScratchRecordFile(const std::string& type) {
  return rf::Safe(false, [&] {
    internal::NoteRecordFilesRewritten();
    return rf::RemoveScratchFile(type);
  });
}

}  // namespace host
