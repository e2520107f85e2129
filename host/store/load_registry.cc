// Loads and releases of record files: the registry's transactions, begun at
// a directory's first load and committed (or rolled back) at its last
// release, the connections they read and write through, and the removal of
// a record file.
#include "load_registry.h"

#include <sqlite3.h>

#include <chrono>
#include <iterator>
#include <thread>
#include <unordered_map>
#include <vector>

#include "record_check.h"
#include "record_file.h"
#include "record_rows.h"
#include "store_failure.h"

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
  Registry& r = Registry::Get();
  bool removals = false;
  for (const std::string& path : r.doomed) removals = removals || DirectoryOf(path) == g.dir();
  if (removals) {
    if (!ok) {
      for (auto it = r.doomed.begin(); it != r.doomed.end();) {
        it = DirectoryOf(*it) == g.dir() ? r.doomed.erase(it) : std::next(it);
      }
    }
    r.Close(g.dir());
  }
  return ok;
}

// Reads every loaded file of the group once, so that its transaction holds
// each file's shared lock from its first load on: what the loads read is
// then one committed state of all the files, as a writer's commit (which
// needs every file it changes to itself) waits for the reader to finish.
// A reader must not wait for a lock while it holds others (that could
// deadlock with a commit holding the one and waiting for the others), so a
// busy file ends the read transaction, and it is taken again after a pause.
// Returns false, reported, when the files stay busy. A transaction that has
// written already holds its files and is left as it is.
bool HoldReadLocks(FileGroup& g) {
  if (g.db() == nullptr) return true;
  using Clock = std::chrono::steady_clock;
  const auto deadline = Clock::now() + std::chrono::seconds(30);
  const Registry& r = Registry::Get();
  for (;;) {
    for (const Connection* c : g.Files()) {
      if (c->WrittenInTransaction()) return true;
    }
    std::string busy;
    try {
      EnsureTransaction(g);
      sqlite3_busy_timeout(g.db(), 0);
      for (Connection* c : g.Files()) {
        if (r.loads.count(c->path()) != 0) c->Run(kTouch);
      }
    } catch (const SqlError& e) {
      if ((e.code() & 0xff) != SQLITE_BUSY) {
        sqlite3_busy_timeout(g.db(), FileGroup::kBusyTimeoutMs);
        ReportFailure("Could not read record files in " + g.dir() + ": " + e.reason() + ".");
        return false;
      }
      busy = e.reason();
    }
    sqlite3_busy_timeout(g.db(), FileGroup::kBusyTimeoutMs);
    if (busy.empty()) return true;
    g.Rollback();
    if (Clock::now() > deadline) {
      ReportFailure("Could not read record files in " + g.dir() + ": " + busy + ".");
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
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
  for (const std::string& path : doomed) RemoveFromDisk(path);
  doomed.clear();
}

// Begins the group's transaction when loads hold it but none is open.
void EnsureTransaction(FileGroup& g) {
  if (g.held_files > 0 && g.db() != nullptr && !g.InTransaction()) g.Exec("BEGIN");
}

// The file's connection, attaching the file when needed. Returns null when
// the file is missing (and `create` is false), is not a record file, or
// cannot be opened or created (reported).
Connection* Connect(const std::string& path, bool create) {
  Registry& r = Registry::Get();
  if (r.doomed.count(path) != 0) {
    if (!create) return nullptr;
    r.doomed.erase(path);  // written again: it stays, emptied
  }
  FileGroup* g = &r.GroupOf(path);
  if (Connection* c = g->Find(path)) {
    if (r.loads.count(path) != 0 || c->TouchedInTransaction() || c->SameFileOnDisk()) {
      r.Settle(*g);
      return c;
    }
    // Replaced or removed behind our back.
    if (!g->Detach(path)) {
      if (!g->Idle()) return c;
      r.Close(g->dir());
      g = &r.GroupOf(path);
    }
  }
  std::string why;
  const FileStatus status = Inspect(path, &why);
  if (status == FileStatus::kForeign) {
    ReportForeign(path, why);
    return nullptr;
  }
  if (status != FileStatus::kRecordFile && !create) return nullptr;
  try {
    Connection* c = g->Attach(path, status != FileStatus::kRecordFile, g->held_files > 0);
    r.Settle(*g);
    return c;
  } catch (const SqlError& e) {
    ReportFailure(std::string("Could not ") +
                  (status == FileStatus::kRecordFile ? "open" : "create") + " record file " + path +
                  ": " + e.reason() + ".");
    return nullptr;
  }
}

// The connection for a read, or null when the file reads as empty.
Connection* ForRead(const std::string& path) {
  Connection* c = Connect(path, false);
  if (c != nullptr) EnsureTransaction(c->group());
  return c;
}

Connection* ConnectType(const std::string& type, bool create) {
  // The connections by type, as of one generation, of the files that are
  // loaded or that the open transaction has used: Connect finds them the
  // same way until an attachment or the transaction changes, so a call
  // between those skips the path and the registry's lookups. (SQLite may
  // end a transaction by itself on an I/O error; a file that is not loaded
  // is then looked up again.)
  struct Remembered {
    std::uint64_t generation = 0;
    std::unordered_map<std::string, std::pair<Connection*, bool>> by_type;  // and loaded
  };
  static Remembered remembered;
  if (remembered.generation == ConnectionGeneration()) {
    auto it = remembered.by_type.find(type);
    if (it != remembered.by_type.end()) {
      Connection* c = it->second.first;
      if (it->second.second || c->group().InTransaction()) return c;
    }
  } else {
    remembered.by_type.clear();
    remembered.generation = ConnectionGeneration();
  }
  const std::string path = PathOf(type);
  Connection* c = Connect(path, create);
  if (c != nullptr && remembered.generation == ConnectionGeneration()) {
    const bool loaded = Registry::Get().loads.count(path) != 0;
    if (loaded || c->TouchedInTransaction()) remembered.by_type[type] = {c, loaded};
  }
  return c;
}

// ---- Loads -------------------------------------------------------------------

bool Load(const std::string& type, bool update) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  auto it = r.loads.find(path);
  if (it != r.loads.end()) {
    if (update && Connect(path, true) == nullptr) return false;
    ++it->second;
    return true;
  }
  FileGroup& g = r.GroupOf(path);
  ++g.held_files;  // before connecting, so that a file created here joins the transaction
  if (Connect(path, update) == nullptr && update) {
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

bool Release(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  auto it = r.loads.find(path);
  if (it == r.loads.end()) return false;
  FileGroup& g = r.GroupOf(path);
  if (--it->second > 0) return !g.failed;
  r.loads.erase(it);
  if (--g.held_files > 0) return !g.failed;
  const bool ok = FinishTransaction(g);
  if (FileGroup* left = r.FindGroup(path)) r.Settle(*left);
  return ok;
}

int LoadCount(const std::string& type) {
  if (type.empty()) return 0;
  Registry& r = Registry::Get();
  auto it = r.loads.find(PathOf(type));
  return it == r.loads.end() ? 0 : it->second;
}

void CloseAll() { Registry::Get().CloseAll(); }

bool CheckFile(const std::string& type, bool must_exist, std::string* error) {
  const std::string path = PathOf(type);
  std::string why;
  switch (CheckThoroughly(path, &why)) {
    case FileStatus::kMissing:
      if (!must_exist) return true;
      why = "no such file";
      break;
    case FileStatus::kForeign:
      why = "not a valid record file: " + why;
      break;
    case FileStatus::kEmpty:
    case FileStatus::kRecordFile:
      return true;
  }
  if (error != nullptr) *error = path + ": " + why;
  return false;
}

bool RemoveFile(const std::string& type) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Registry& r = Registry::Get();
  if (r.loads.count(path) != 0) return false;
  std::string why;
  if (Inspect(path, &why) == FileStatus::kForeign) {
    ReportForeign(path, why);
    return false;
  }
  if (FileGroup* g = r.FindGroup(path); g != nullptr && g->Find(path) != nullptr) {
    if (g->Idle()) {
      r.Close(g->dir());
    } else if (!g->Detach(path)) {
      // The open transaction has used the file: it is emptied inside that
      // transaction and deleted once it commits, so the removal lands with
      // the rest of the transaction or not at all.
      const bool emptied = Write(type, [](Connection& c) {
        c.Run(kDeleteAllSlots);
        c.Run(kDeleteAllObjects);
        ForgetRows(c);
      });
      if (emptied) {
        r.doomed.insert(path);
        NoteConnectionsChanged();
      }
      return emptied;
    }
  }
  return Registry::RemoveFromDisk(path);
}

}  // namespace host::rf
