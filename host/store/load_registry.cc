// Loads and releases of record files: the registry's transactions, begun at
// a directory's first load and committed (or rolled back) at its last
// release, the connections they read and write through, and the removal of
// a record file.
#include "load_registry.h"

#include <sqlite3.h>

#include <sys/stat.h>

#include <algorithm>
#include <vector>

#include "record_check.h"
#include "record_file.h"
#include "record_rows.h"
#include "store_failure.h"
#include "store_pin.h"

namespace host::rf {

namespace {

// The record files the open transaction of `g` wrote, for messages.
std::string WrittenFiles(const FileGroup& g) {
  std::string names;
  for (const Connection* c : g.Files()) {
    if (!c->WrittenInTransaction()) continue;
    names += names.empty() ? "" : ", ";
    names += c->path();
  }
  return names.empty() ? g.dir() : names;
}

// Ends the transaction of a group whose last load was released: commits
// it, or rolls it back when a failure lost part of its work. False when
// nothing was committed.
bool FinishTransaction(FileGroup& g) {
  bool ok = true;
  if (g.failed) {
    g.Rollback();
    ok = false;
  } else if (g.InTransaction()) {
    const std::string files = WrittenFiles(g);
    try {
      g.Commit();
    } catch (const SqlError& e) {
      ReportFailure("Could not commit " + files + ": " + e.reason() +
                    "; nothing of this transaction was saved.");
      ok = false;
    }
  }
  g.failed = false;
  return ok;
}

// Takes the group's read snapshot at a load, so that what the loads read
// is one committed state of all the directory's record files (with a
// write-ahead log a reader never waits for a writer, nor a writer for it).
// Returns false, reported, when the database cannot be read.
bool HoldReadLocks(FileGroup& g) {
  if (g.db() == nullptr) return true;
  try {
    EnsureTransaction(g);
    g.HoldSnapshot();
  } catch (const SqlError& e) {
    ReportFailure("Could not read record files in " + g.dir() + ": " + e.reason() + ".");
    return false;
  }
  return true;
}

// The record file's name in its directory's database: the path's last
// element without ".rmq".
std::string PartOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  std::string part = slash == std::string::npos ? path : path.substr(slash + 1);
  if (part.size() > 4 && part.compare(part.size() - 4, 4, ".rmq") == 0) part.resize(part.size() - 4);
  return part;
}

}  // namespace

void Registry::CloseAll() {
  // Finishing a transaction may close its group, so the groups are looked
  // up by folder one by one.
  std::vector<std::string> dirs;
  for (const auto& entry : groups) dirs.push_back(entry.first);
  for (const std::string& dir : dirs) {
    auto it = groups.find(dir);
    if (it == groups.end() || !it->second) continue;
    FileGroup& g = *it->second;
    if (g.InTransaction() || g.failed) {
      g.held_files = 0;
      FinishTransaction(g);
    }
  }
  groups.clear();
  idle.clear();
  loads.clear();
}

// Begins the group's transaction when loads hold it but none is open.
void EnsureTransaction(FileGroup& g) {
  if (g.held_files > 0 && g.db() != nullptr && !g.InTransaction()) g.Begin();
}

// The file's connection, attaching the file when needed. Returns null when
// the file is missing (and `create` is false), is not a record file, or
// cannot be opened or created (reported).
namespace {

Connection* ConnectIn(const std::string& path, const std::string& dir, const std::string& part,
                      bool create) {
  Registry& r = Registry::Get();
  FileGroup* g = &r.GroupIn(dir);
  // An idle connection whose database was removed or replaced on disk
  // since is closed: the one there now is the store. A transaction that
  // meets this fails at its commit instead.
  if (g->db() != nullptr && g->Idle() && !g->SameStoreOnDisk()) {
    r.Close(g->dir());
    g = &r.GroupIn(dir);
  }
  if (Connection* c = g->Find(path)) {
    r.Settle(*g);
    return c;
  }
  // A file of the older layout that could not be converted stays where it
  // is: its type is refused, never shadowed by a new part.
  auto legacy_left = [&] {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    std::string why;
    if (LegacyInspect(path, &why) != FileStatus::kForeign) why = "left beside the database";
    ReportForeign(path, "a file of the older layout that could not be converted: " + why);
    return true;
  };
  try {
    // A folder pinned for a run keeps the database the run began with.
    // (Checked when the database is opened: a group's database changes
    // only by being closed and opened again.)
    std::string moved;
    const bool opening = g->db() == nullptr;
    if (opening && !PinAllowsOpen(g->dir(), &moved)) {
      ReportFailure("Could not open record file " + path + ": " + moved + ".");
      r.Settle(*g);
      return nullptr;
    }
    if (!g->Open(create)) {
      legacy_left();
      r.Settle(*g);
      return nullptr;
    }
    if (!PinMatches(*g, opening, &moved)) {
      ReportFailure("Could not open record file " + path + ": " + moved + ".");
      r.Settle(*g);
      return nullptr;
    }
    Connection* c = g->AttachPart(path, part, false);
    if (c == nullptr && create && !PinAllowsCreate(g->dir(), part, &moved)) {
      ReportFailure("Could not open record file " + path + ": " + moved + ".");
      r.Settle(*g);
      return nullptr;
    }
    if (c == nullptr && !legacy_left() && create) c = g->AttachPart(path, part, true);
    if (c != nullptr && g->held_files > 0) EnsureTransaction(*g);
    r.Settle(*g);
    return c;
  } catch (const ForeignStore& e) {
    ReportForeign(g->store_path(), e.what());
    r.Settle(*g);
    return nullptr;
  } catch (const ForeignPart& e) {
    ReportForeign(path, e.what());
    r.Settle(*g);
    return nullptr;
  } catch (const SqlError& e) {
    ReportFailure(std::string("Could not ") + (create ? "create" : "open") + " record file " +
                  path + ": " + e.reason() + ".");
    r.Settle(*g);
    return nullptr;
  }
}

Connection* ConnectPaths(const TypePaths& paths, bool create) {
  return ConnectIn(paths.path, paths.dir, paths.part, create);
}

}  // namespace

Connection* Connect(const std::string& path, bool create) {
  return ConnectIn(path, DirectoryOf(path), PartOf(path), create);
}

// The connection for a read, or null when the file reads as empty.
Connection* ForRead(const std::string& path) {
  Connection* c = Connect(path, false);
  if (c != nullptr) EnsureTransaction(c->group());
  return c;
}

Connection* ConnectType(std::string_view type, bool create) {
  // The connections by type, as of one generation, of the files that are
  // loaded or that the open transaction has used: Connect finds them the
  // same way until an attachment or the transaction changes, so a call
  // between those skips the path and the registry's lookups. (SQLite may
  // end a transaction by itself on an I/O error; a file that is not loaded
  // is then looked up again.) A run uses a few types, so they are looked
  // up in a short list, from the one found last on.
  struct Known {
    std::string type;
    Connection* c = nullptr;
    bool loaded = false;
  };
  static constexpr std::size_t kMaxKnown = 32;
  struct Remembered {
    std::uint64_t generation = 0;
    std::vector<Known> by_type;
    std::size_t last = 0;  // where the last one was found
  };
  static Remembered remembered;
  if (remembered.generation == ConnectionGeneration()) {
    const auto& known = remembered.by_type;
    const std::size_t n = known.size();
    for (std::size_t k = 0; k < n; ++k) {
      const std::size_t i = (remembered.last + k) % n;
      if (known[i].type != type) continue;
      remembered.last = i;
      Connection* c = known[i].c;
      if (known[i].loaded || c->group().InTransaction()) {
        if (create) c->MarkWritten();
        return c;
      }
      break;
    }
  } else {
    remembered.by_type.clear();
    remembered.last = 0;
    remembered.generation = ConnectionGeneration();
  }
  const TypePaths& paths = PathsOf(type);
  Connection* c = ConnectPaths(paths, create);
  if (c != nullptr && create) c->MarkWritten();
  if (c != nullptr && remembered.generation == ConnectionGeneration()) {
    const bool loaded = Registry::Get().loads.count(paths.path) != 0;
    if (loaded || c->group().InTransaction()) {
      auto& known = remembered.by_type;
      auto it = std::find_if(known.begin(), known.end(), [&](const Known& k) { return k.type == type; });
      if (it != known.end()) {
        it->c = c;
        it->loaded = loaded;
      } else if (known.size() < kMaxKnown) {
        known.push_back(Known{std::string(type), c, loaded});
      }
    }
  }
  return c;
}

// ---- Loads -------------------------------------------------------------------

bool Load(std::string_view type, bool update) {
  if (type.empty()) return false;
  const TypePaths& paths = PathsOf(type);
  const std::string& path = paths.path;
  Registry& r = Registry::Get();
  auto it = r.loads.find(path);
  if (it != r.loads.end()) {
    if (update && ConnectPaths(paths, true) == nullptr) return false;
    ++it->second;
    return true;
  }
  FileGroup& g = r.GroupIn(paths.dir);
  ++g.held_files;  // before connecting, so that a file created here joins the transaction
  if (ConnectPaths(paths, update) == nullptr && update) {
    --g.held_files;
    r.Settle(g);
    return false;
  }
  r.loads[path] = 1;
  r.Settle(g);
  if (!HoldReadLocks(g)) {
    r.loads.erase(path);
    --g.held_files;
    r.Settle(g);
    return false;
  }
  return true;
}

bool Release(std::string_view type) {
  if (type.empty()) return false;
  const TypePaths& paths = PathsOf(type);
  Registry& r = Registry::Get();
  auto it = r.loads.find(paths.path);
  if (it == r.loads.end()) return false;
  FileGroup& g = r.GroupIn(paths.dir);
  if (--it->second > 0) return !g.failed;
  r.loads.erase(it);
  if (--g.held_files > 0) return !g.failed;
  const bool ok = FinishTransaction(g);
  if (FileGroup* left = r.FindGroupIn(paths.dir)) r.Settle(*left);
  return ok;
}

int LoadCount(std::string_view type) {
  if (type.empty()) return 0;
  Registry& r = Registry::Get();
  auto it = r.loads.find(PathsOf(type).path);
  return it == r.loads.end() ? 0 : it->second;
}

void CloseAll() { Registry::Get().CloseAll(); }

bool CheckFile(const std::string& type, bool must_exist, std::string* error) {
  const std::string path = PathOf(type);
  std::string why;
  switch (InspectRecordFile(path, true, &why)) {
    case FileStatus::kMissing:
      if (!must_exist) return true;
      why = "no such file";
      break;
    case FileStatus::kForeign:
      why = "not a valid record file: " + why;
      break;
    case FileStatus::kUnreadable:
      why = "could not be read: " + why;
      break;
    case FileStatus::kEmpty:
    case FileStatus::kRecordFile:
      return true;
  }
  if (error != nullptr) *error = path + ": " + why;
  return false;
}

bool FileExists(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  FileGroup* g = Registry::Get().FindGroup(path);
  if (g != nullptr && g->db() != nullptr) {
    if (g->Find(path) != nullptr) return true;
    if (g->InTransaction() || g->held_files > 0 || g->SameStoreOnDisk()) {
      return ConnectType(type, false) != nullptr;
    }
  }
  std::string why;
  const FileStatus status = InspectRecordFile(path, false, &why);
  return status == FileStatus::kRecordFile || status == FileStatus::kEmpty;
}

bool RemoveFile(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  if (r.loads.count(path) != 0) return false;
  std::string why;
  switch (InspectRecordFile(path, false, &why)) {
    case FileStatus::kForeign:
      ReportForeign(path, why);
      return false;
    case FileStatus::kUnreadable:
      ReportFailure("Could not remove record file " + path + ": " + why + ".");
      return false;
    default:
      break;
  }
  Connection* c = Connect(path, false);
  if (c == nullptr) return true;  // nothing to remove
  FileGroup& g = c->group();
  // Inside an open transaction the removal lands with the rest of it or
  // not at all.
  try {
    if (g.held_files > 0) EnsureTransaction(g);
    g.RemovePart(path);
    ForgetPinnedPart(g.dir(), PartOf(path));
  } catch (const SqlError& e) {
    ReportFailure("Could not remove record file " + path + ": " + e.reason() + ".");
    if (g.InTransaction() && g.held_files == 0) g.Rollback();
    return false;
  }
  r.Settle(g);
  return true;
}

}  // namespace host::rf
