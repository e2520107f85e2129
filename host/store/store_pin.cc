// Pinned folders: while a run works on a folder's record files, the
// folder's database must stay the one it began with. One removed or
// replaced under the run (by hand, by a synced folder, by another program),
// or a record file of it removed, fails the run instead of a new, empty
// database or record file being made in its place, which would let the run
// go on and record mappings that name components that are not there.
#include "store_pin.h"

#include <sys/stat.h>

#include <map>
#include <set>
#include <string>

#include "file_group.h"
#include "host/record_store.h"
#include "load_registry.h"
#include "record_file.h"
#include "record_store_internal.h"
#include "store_failure.h"

namespace host::rf {
namespace {

struct Pin {
  std::string id;               // the database's store id; empty: there was none
  dev_t dev = 0;                // and its file: a copy of it put in its place is
  ino_t ino = 0;                // another file, whose state the run did not see
  std::set<std::string> parts;  // the record files it held
  std::string refused;          // why the database open now is not the pinned one
};

std::map<std::string, Pin>& Pins() {
  static std::map<std::string, Pin> pins;
  return pins;
}

// The texts of the first column of `sql`'s rows; false when it fails.
bool Column(sqlite3* db, const char* sql, std::set<std::string>* out) {
  sqlite3_stmt* s = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(s)) == SQLITE_ROW) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    out->insert(text == nullptr ? "" : text);
  }
  sqlite3_finalize(s);
  return rc == SQLITE_DONE;
}

std::string StoreId(sqlite3* db) {
  std::set<std::string> ids;
  Column(db, "SELECT value FROM store_meta WHERE key = 'id'", &ids);
  return ids.empty() ? std::string() : *ids.begin();
}

const Pin* PinOf(const std::string& dir) {
  auto it = Pins().find(dir);
  return it == Pins().end() ? nullptr : &it->second;
}

}  // namespace

bool PinAllowsOpen(const std::string& dir, std::string* why) {
  const Pin* pin = PinOf(dir);
  if (pin == nullptr || pin->id.empty()) return true;
  if (!pin->refused.empty()) {
    *why = pin->refused;
    return false;
  }
  struct stat st {};
  if (::stat(StorePathOf(dir).c_str(), &st) == 0) return true;
  *why = "the database " + StorePathOf(dir) + " was removed during the run";
  return false;
}

bool PinMatches(FileGroup& g, bool opened, std::string* why) {
  auto it = Pins().find(g.dir());
  if (it == Pins().end() || it->second.id.empty()) return true;
  Pin& pin = it->second;
  if (!pin.refused.empty()) {
    *why = pin.refused;
    return false;
  }
  if (!opened) return true;
  struct stat st {};
  if (::stat(g.store_path().c_str(), &st) != 0) {
    pin.refused = "the database " + g.store_path() + " was removed during the run";
  } else if (st.st_dev != pin.dev || st.st_ino != pin.ino || StoreId(g.db()) != pin.id) {
    pin.refused = "the database " + g.store_path() + " was replaced by another during the run";
  } else {
    return true;
  }
  *why = pin.refused;
  return false;
}

bool PinAllowsCreate(const std::string& dir, const std::string& part, std::string* why) {
  const Pin* pin = PinOf(dir);
  if (pin == nullptr || pin->parts.count(part) == 0) return true;
  *why = "it was removed during the run, and is not made anew empty";
  return false;
}

void ForgetPinnedPart(const std::string& dir, const std::string& part) {
  auto it = Pins().find(dir);
  if (it != Pins().end()) it->second.parts.erase(part);
}

}  // namespace host::rf

namespace host {

bool PinRecordStore(const std::string& type) {
  return rf::Safe(false, [&] {
    const std::string path = rf::PathOf(type);
    const std::string dir = rf::DirectoryOf(path);
    rf::Pin pin;
    // Opening the record file opens (and converts) the folder's database,
    // creating nothing.
    rf::Connect(path, false);
    const rf::FileGroup* g = rf::Registry::Get().FindGroup(path);
    if (g != nullptr && g->db() != nullptr) {
      pin.id = rf::StoreId(g->db());
      struct stat st {};
      if (::stat(g->store_path().c_str(), &st) == 0) {
        pin.dev = st.st_dev;
        pin.ino = st.st_ino;
      }
      rf::Column(g->db(), "SELECT name FROM parts", &pin.parts);
    }
    rf::Pins()[dir] = std::move(pin);
    return true;
  });
}

void UnpinRecordStores() { rf::Pins().clear(); }

}  // namespace host
