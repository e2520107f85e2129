// Whose a folder's database is: every database of a workspace records the
// workspace's id and its folder's place in the workspace ("PLANT/BASE",
// "cache"), so that a database copied in from another workspace, or from
// another folder of this one, is refused instead of being read and written
// as this folder's.
#include "store_identity.h"

#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "file_group.h"
#include "host/record_store.h"
#include "load_registry.h"
#include "record_file.h"
#include "record_store_internal.h"

namespace host::rf {
namespace {

struct Identity {
  std::string root;  // the workspace's directory, normalized
  std::string id;    // empty: unknown, nothing checked or recorded
};

Identity& Current() {
  static Identity identity;
  return identity;
}

// The folder's place in the workspace, or "" when it is not inside it.
std::string PlaceOf(const std::string& dir) {
  const Identity& identity = Current();
  if (identity.id.empty() || identity.root.empty()) return std::string();
  namespace fs = std::filesystem;
  const fs::path rel = fs::absolute(dir).lexically_normal().lexically_relative(identity.root);
  const std::string place = rel.generic_string();
  if (place.empty() || place == "." || place.rfind("..", 0) == 0) return std::string();
  return place;
}

// The store_meta value of `key`, or "".
std::string Meta(sqlite3* db, const char* key) {
  sqlite3_stmt* s = nullptr;
  std::string value;
  if (sqlite3_prepare_v2(db, "SELECT value FROM store_meta WHERE key = ?1", -1, &s, nullptr) ==
      SQLITE_OK) {
    sqlite3_bind_text(s, 1, key, -1, SQLITE_STATIC);
    if (sqlite3_step(s) == SQLITE_ROW) {
      const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
      value = text == nullptr ? "" : text;
    }
  }
  sqlite3_finalize(s);
  return value;
}

// Records the identity in a database that has none (one made before
// identities, or just now). Skipped when another connection holds the
// write lock: the next open records it.
void Record(sqlite3* db, const std::string& id, const std::string& place) {
  sqlite3_busy_timeout(db, 0);
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    bool ok = sqlite3_prepare_v2(db,
                                 "INSERT OR IGNORE INTO store_meta VALUES ('workspace', ?1), "
                                 "('folder', ?2)",
                                 -1, &s, nullptr) == SQLITE_OK;
    if (ok) {
      sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, place.c_str(), -1, SQLITE_TRANSIENT);
      ok = sqlite3_step(s) == SQLITE_DONE;
    }
    sqlite3_finalize(s);
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_busy_timeout(db, FileGroup::kBusyTimeoutMs);
}

}  // namespace

void CheckStoreIdentity(sqlite3* db, const std::string& dir, bool writable) {
  const std::string place = PlaceOf(dir);
  if (place.empty()) return;
  const std::string& id = Current().id;
  const std::string workspace = Meta(db, "workspace");
  const std::string folder = Meta(db, "folder");
  if (workspace.empty() && folder.empty()) {
    if (writable) Record(db, id, place);
    return;
  }
  if (workspace != id) {
    throw ForeignStore("it is the database of another workspace (workspace id " + workspace +
                       ", this one's is " + id + "); put this folder's own database back");
  }
  if (folder != place) {
    throw ForeignStore("it is the database of the folder '" + folder +
                       "' of this workspace, not of '" + place +
                       "'; put this folder's own database back");
  }
}

}  // namespace host::rf

namespace host {

std::string RecordedWorkspaceId(const std::string& type) {
  return rf::Safe(std::string(), [&] {
    const std::string path = rf::PathOf(type);
    rf::Connect(path, false);  // opens the folder's database, creating nothing
    const rf::FileGroup* g = rf::Registry::Get().FindGroup(path);
    return g != nullptr && g->db() != nullptr ? rf::Meta(g->db(), "workspace") : std::string();
  });
}

void SetStoreIdentity(const std::string& root, const std::string& workspace_id) {
  rf::Identity& identity = rf::Current();
  identity.id = workspace_id;
  identity.root = root.empty() ? std::string()
                               : std::filesystem::absolute(root).lexically_normal().string();
  while (identity.root.size() > 1 && identity.root.back() == '/') identity.root.pop_back();
}

}  // namespace host
