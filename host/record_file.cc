// Record files as SQLite databases, the registry of nested loads and the
// cache of idle connections.
#include "record_file.h"

#include <sqlite3.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <string_view>
#include <thread>
#include <unordered_map>

#include "blockmap/bounded_copy.h"
#include "blockmap/text.h"
#include "file_group.h"
#include "host/layer.h"
#include "record_check.h"

namespace fs = std::filesystem;

namespace host {

namespace {

std::string& StoreDirectoryRef() {
  static std::string dir;
  return dir;
}

// Record-file paths by type, for the store directory `dir`: every record
// call resolves its type, and resolving (normalizing the path) costs more
// than the rest of a small call.
struct PathCache {
  static constexpr std::size_t kMaxEntries = 1024;
  std::string dir;
  std::unordered_map<std::string, std::string> paths;
};

PathCache& RecordPaths() {
  static PathCache cache;
  return cache;
}

}  // namespace

void SetStoreDirectory(const std::string& dir) {
  StoreDirectoryRef() = dir;
  RecordPaths().paths.clear();
}

std::string StoreDirectory() {
  std::string& dir = StoreDirectoryRef();
  if (dir.empty()) {
    std::error_code ec;
    const fs::path cwd = fs::current_path(ec);
    dir = ec ? std::string(".") : cwd.string();
  }
  return dir;
}

std::string ResolvePath(const std::string& path) {
  std::string p = path;
  for (char& c : p) {
    if (c == '\\') c = '/';
  }
  fs::path resolved(p);
  if (resolved.is_relative()) resolved = fs::path(StoreDirectory()) / resolved;
  return resolved.lexically_normal().string();
}

std::string RecordFilePath(const std::string& type) {
  if (StoreDirectoryRef().empty()) StoreDirectory();  // fixes the default directory
  const std::string& dir = StoreDirectoryRef();
  PathCache& cache = RecordPaths();
  if (cache.dir != dir) {
    cache.paths.clear();
    cache.dir = dir;
  }
  auto it = cache.paths.find(type);
  if (it != cache.paths.end()) return it->second;
  if (cache.paths.size() >= PathCache::kMaxEntries) cache.paths.clear();
  return cache.paths.emplace(type, ResolvePath(type + ".rmq")).first->second;
}

void CloseAllRecordFiles() { rf::CloseAll(); }

std::string StoreFailure() { return rf::FirstFailure(); }

void ClearStoreFailure() { rf::ClearFailure(); }

bool CheckRecordFile(const std::string& type, bool must_exist, std::string* error) {
  return rf::CheckFile(type, must_exist, error);
}

int LoadCount(const std::string& type) { return rf::LoadCount(type); }

}  // namespace host

namespace host::rf {

namespace {

// Connections of directories not in use that stay open, most recently used
// first, so that the many short loads of a mapping run stay cheap.
constexpr std::size_t kIdleGroups = 8;

// A bound statement that is reset when it goes out of scope.
class Query {
 public:
  Query(Connection& c, Stmt id) : conn_(c), stmt_(c.Get(id)) {}
  ~Query() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  Query& Bind(int i, std::string_view text) {
    // A null pointer would bind SQL NULL; the empty text stays a text.
    sqlite3_bind_text(stmt_, i, text.empty() ? "" : text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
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

// The directory of a record file's path. Paths come normalized from
// RecordFilePath ('/' separators, no trailing one), so the text before the
// last separator is the parent, as std::filesystem gives it, without the
// cost of splitting the path on every record call.
std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return std::string();
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

class Registry {
 public:
  static Registry& Get() {
    static Registry registry;
    return registry;
  }
  ~Registry() { CloseAll(); }

  // Load counts by path.
  std::map<std::string, int> loads;
  // One connection per directory, with its files attached.
  std::map<std::string, std::unique_ptr<FileGroup>> groups;
  std::list<std::string> idle;  // directories of idle groups, most recently used first
  std::set<std::string> reported;
  // Files removed while their group's transaction was open: emptied inside
  // it, and deleted once it has committed.
  std::set<std::string> doomed;
  std::string first_failure;

  FileGroup& GroupOf(const std::string& path) {
    const std::string dir = DirectoryOf(path);
    auto& g = groups[dir];
    if (!g) g = std::make_unique<FileGroup>(dir);
    return *g;
  }
  FileGroup* FindGroup(const std::string& path) {
    auto it = groups.find(DirectoryOf(path));
    return it == groups.end() ? nullptr : it->second.get();
  }

  // Keeps the idle list up to date after `g` was used; closes the least
  // recently used idle groups beyond the cache's size.
  void Settle(FileGroup& g) {
    const std::string dir = g.dir();
    idle.remove(dir);
    if (!g.Idle()) return;
    idle.push_front(dir);
    while (idle.size() > kIdleGroups) {
      groups.erase(idle.back());
      idle.pop_back();
    }
  }

  // Closes an idle group and deletes the files removed in its last
  // transaction.
  void Close(const std::string dir) {  // a copy: the group owns the text
    idle.remove(dir);
    groups.erase(dir);
    for (auto it = doomed.begin(); it != doomed.end();) {
      if (DirectoryOf(*it) == dir) {
        RemoveFromDisk(*it);
        it = doomed.erase(it);
      } else {
        ++it;
      }
    }
  }

  static bool RemoveFromDisk(const std::string& path) {
    std::error_code ec;
    bool ok = true;
    for (const char* suffix : {"-journal", "-wal", "-shm", ""}) {
      fs::remove(path + suffix, ec);
      if (ec) ok = false;
    }
    return ok;
  }

  void CloseAll();
};

// Records a failure of the store: the first one is kept for
// host::StoreFailure, and every open transaction fails, since the work done
// in it may rest on what was lost or could not be read. Returns whether it
// is the first failure since the last ClearFailure.
bool NoteFailure(const std::string& what) {
  Registry& r = Registry::Get();
  const bool first = r.first_failure.empty();
  if (first) r.first_failure = what;
  for (auto& [dir, g] : r.groups) {
    if (g && g->held_files > 0) g->failed = true;
  }
  return first;
}

// A failed write, commit or read reaches the message function when it is
// the first since the last ClearFailure: the ones after it are most often
// its consequences (the disk is still full), and the command stops anyway.
void ReportFailure(const std::string& what) {
  if (NoteFailure(what)) host::Message(what);
}

// A file that is not a record file is named once per process, each file.
void ReportForeign(const std::string& path, const std::string& why) {
  const std::string what =
      "Record file " + path + " is not a valid record file (" + why + "); it is left unchanged.";
  NoteFailure(what);
  if (Registry::Get().reported.insert(path).second) host::Message(what);
}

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

// The connection for a read, or null when the file reads as empty.
Connection* ForRead(const std::string& path) {
  Connection* c = Connect(path, false);
  if (c != nullptr) EnsureTransaction(c->group());
  return c;
}

std::string PathOf(const std::string& type) { return host::RecordFilePath(type); }

// Runs `body` as one all-or-nothing write: a savepoint inside the
// transaction that loads hold open on the file's directory, or a
// transaction of its own when nothing there is loaded. A body that
// `single_statement` says makes one change only needs no savepoint: one
// SQL statement is all or nothing by itself. A failure inside a held
// transaction fails all of it: it is rolled back when its last load is
// released.
template <typename Body, typename Single>
bool Write(const std::string& type, Body&& body, Single&& single_statement) {
  if (type.empty()) return false;
  const std::string path = PathOf(type);
  Connection* c = Connect(path, true);
  if (c == nullptr) return false;  // reported
  FileGroup& g = c->group();
  const bool held = g.held_files > 0;
  auto fail = [&](const std::string& why) {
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
  try {
    EnsureTransaction(g);
    savepoint = !single_statement(*c);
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
    if (savepoint) c->Run(kReleaseSavepoint);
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
bool Write(const std::string& type, Body&& body) {
  return Write(type, std::forward<Body>(body), [](Connection&) { return false; });
}

// Runs `body` on the file's connection for a read; `fallback` when the
// file reads as empty or the read fails. A failed read (damage found deep
// in a file, an I/O error) is reported, which fails the held transactions,
// since what they wrote from it cannot be trusted.
template <typename Result, typename Body>
Result Read(const std::string& type, Result fallback, Body&& body) {
  if (type.empty()) return fallback;
  const std::string path = PathOf(type);
  try {
    Connection* c = ForRead(path);
    if (c == nullptr) return fallback;
    return body(*c);
  } catch (const SqlError& e) {
    ReportFailure("Could not read record file " + path + ": " + e.reason() + ".");
    return fallback;
  }
}

// The connection's row cache when the group is inside a transaction (its
// rows then stay true until it ends), else null: outside one another
// process may write between two statements.
RowCache* RowsOf(Connection& c) {
  FileGroup& g = c.group();
  if (!g.InTransaction()) return nullptr;
  RowCache& cache = c.row_cache();
  if (cache.epoch != g.epoch()) {
    cache.rows.clear();
    cache.epoch = g.epoch();
  }
  return &cache;
}

// Names match without regard to ASCII letter case (NOCASE).
std::string RowKey(const std::string& object) {
  std::string key = object;
  for (char& ch : key) {
    if (ch >= 'A' && ch <= 'Z') ch = static_cast<char>(ch - 'A' + 'a');
  }
  return key;
}

// Forgets every cached row of the connection (objects deleted, renamed in
// attribute, or a part of the transaction undone).
void ForgetRows(Connection& c) { c.row_cache().rows.clear(); }

std::optional<ObjectRow> FindRow(Connection& c, const std::string& object) {
  RowCache* cache = RowsOf(c);
  if (cache != nullptr) {
    auto it = cache->rows.find(RowKey(object));
    if (it != cache->rows.end()) return it->second;
  }
  Query q(c, kFindObject);
  q.Bind(1, object);
  std::optional<ObjectRow> row;
  if (q.Step()) row = ObjectRow{q.Id(0), q.Text(1), q.Text(2)};
  if (cache != nullptr) cache->rows.emplace(RowKey(object), row);
  return row;
}

sqlite3_int64 EnsureObject(Connection& c, const std::string& object, const std::string& attribute) {
  if (auto row = FindRow(c, object)) return row->id;
  Query q(c, kInsertObject);
  q.Bind(1, object).Bind(2, attribute);
  q.Step();
  const sqlite3_int64 id = sqlite3_last_insert_rowid(c.db());
  if (RowCache* cache = RowsOf(c)) cache->rows[RowKey(object)] = ObjectRow{id, object, attribute};
  return id;
}

SlotValue ValueFromRow(int kind, std::string text, double number, std::string units) {
  switch (kind) {
    case static_cast<int>(SlotKind::kNumber):
      return SlotValue::Number(number, std::move(units));
    case static_cast<int>(SlotKind::kList): {
      // The text holds the items joined with newlines, the number their
      // count, so that an empty list and a list of one empty item differ.
      if (number < 0.5) return SlotValue::List({});
      std::vector<std::string> items = blockmap::SplitList(text);
      if (items.empty()) items.emplace_back();
      return SlotValue::List(std::move(items));
    }
    default:
      return SlotValue::Text(std::move(text));
  }
}

void Upsert(Connection& c, sqlite3_int64 object_id, const std::string& slot,
            const SlotValue& value) {
  Query q(c, kUpsertSlot);
  q.BindId(1, object_id).Bind(2, slot);
  q.BindId(3, static_cast<int>(value.kind));
  switch (value.kind) {
    case SlotKind::kText:
      q.Bind(4, value.text).Bind(5, 0.0).Bind(6, std::string_view());
      break;
    case SlotKind::kNumber:
      q.Bind(4, std::string_view()).Bind(5, value.number).Bind(6, value.units);
      break;
    case SlotKind::kList:
      q.Bind(4, blockmap::JoinList(value.items))
          .Bind(5, static_cast<double>(value.items.size()))
          .Bind(6, std::string_view());
      break;
  }
  q.Step();
}

std::vector<Slot> SlotsOf(Connection& c, sqlite3_int64 object_id, bool with_values) {
  std::vector<Slot> slots;
  Query q(c, kListSlots);
  q.BindId(1, object_id);
  while (q.Step()) {
    Slot s;
    s.name = q.Text(0);
    if (with_values) s.value = ValueFromRow(q.Int(1), q.Text(2), q.Real(3), q.Text(4));
    slots.push_back(std::move(s));
  }
  return slots;
}

void DeleteSlotsOf(Connection& c, sqlite3_int64 object_id) {
  Query q(c, kDeleteSlots);
  q.BindId(1, object_id);
  q.Step();
}

}  // namespace

// ---- Values ------------------------------------------------------------------

SlotValue SlotValue::Text(std::string text) {
  SlotValue v;
  v.kind = SlotKind::kText;
  v.text = std::move(text);
  return v;
}

SlotValue SlotValue::Number(double number, std::string units) {
  SlotValue v;
  v.kind = SlotKind::kNumber;
  v.number = number;
  v.units = std::move(units);
  return v;
}

SlotValue SlotValue::List(std::vector<std::string> items) {
  SlotValue v;
  v.kind = SlotKind::kList;
  v.items = std::move(items);
  return v;
}

std::string SlotValue::AsText() const {
  switch (kind) {
    case SlotKind::kNumber:
      return FormatNumber(number);
    case SlotKind::kList:
      return blockmap::JoinList(items);
    default:
      return text;
  }
}

std::string FormatNumber(double number) {
  if (!std::isfinite(number)) return std::isnan(number) ? "nan" : (number > 0 ? "inf" : "-inf");
  char buf[40];
  for (int precision = 6; precision <= 17; ++precision) {
    std::snprintf(buf, sizeof buf, "%.*g", precision, number);
    if (std::strtod(buf, nullptr) == number) break;
  }
  return buf;
}

void CopyTextBounded(const SlotValue& value, char* out, std::size_t cap) {
  const std::string text = value.AsText();
  if (text.find('\n') == std::string::npos) {
    blockmap::CopyBounded(out, cap, text);
  } else {
    blockmap::CopyListBounded(out, cap, text);
  }
}

bool ParseNumber(const std::string& text, double* number) {
  const char* begin = text.c_str();
  while (*begin == ' ' || *begin == '\t') ++begin;
  if (*begin == '\0') return false;
  char* end = nullptr;
  errno = 0;
  const double v = std::strtod(begin, &end);
  if (end == begin || errno == ERANGE) return false;
  while (*end == ' ' || *end == '\t') ++end;
  if (*end != '\0') return false;
  *number = v;
  return true;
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

std::string FirstFailure() { return Registry::Get().first_failure; }

void ClearFailure() { Registry::Get().first_failure.clear(); }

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
      if (emptied) r.doomed.insert(path);
      return emptied;
    }
  }
  return Registry::RemoveFromDisk(path);
}

// ---- Reads -------------------------------------------------------------------

bool ObjectExists(const std::string& type, const std::string& object) {
  return Read(type, false, [&](Connection& c) { return FindRow(c, object).has_value(); });
}

// The returned name is the one stored in the row, not the caller's spelling, and the slot list is
// left empty even when the object has slots. ReadSlots or ReadAll fetches those.
std::optional<Object> FindObject(const std::string& type, const std::string& object) {
  return Read(type, std::optional<Object>(), [&](Connection& c) -> std::optional<Object> {
    auto row = FindRow(c, object);
    if (!row) return std::nullopt;
    return Object{row->name, row->attribute, {}};
  });
}

// No value is returned both when the object is missing and when it exists without this slot, so a
// caller that must tell the two apart needs ObjectExists as well.
std::optional<SlotValue> ReadSlot(const std::string& type, const std::string& object,
                                  const std::string& slot) {
  return Read(type, std::optional<SlotValue>(), [&](Connection& c) -> std::optional<SlotValue> {
    auto row = FindRow(c, object);
    if (!row) return std::nullopt;
    Query q(c, kReadSlot);
    q.BindId(1, row->id).Bind(2, slot);
    if (!q.Step()) return std::nullopt;
    return ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3));
  });
}

// An object's attribute serves here as the name of its parent: the walk starts at the object
// itself and climbs until some object has the slot, so the nearest value wins.
std::optional<SlotValue> ReadSlotInherited(const std::string& type, const std::string& object,
                                           const std::string& slot) {
  return Read(type, std::optional<SlotValue>(), [&](Connection& c) -> std::optional<SlotValue> {
    std::set<std::string> visited;
    std::string name = object;
    // The set stops a cycle. If A has attribute B and B has attribute a, the walk looks at A, then
    // B, then fails to insert "A" a second time and ends without a value. Names are folded to
    // upper case first, so a different spelling of the same name cannot keep the loop going.
    while (!name.empty() && visited.insert(blockmap::ToUpperAscii(name)).second) {
      auto row = FindRow(c, name);
      // A parent that is named but has no row ends the search in the same way as an empty
      // attribute.
      if (!row) return std::nullopt;
      Query q(c, kReadSlot);
      q.BindId(1, row->id).Bind(2, slot);
      if (q.Step()) return ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3));
      name = row->attribute;
    }
    return std::nullopt;
  });
}

// No value means the object was not found; an empty list means it exists but has no slots.
std::optional<std::vector<Slot>> ReadSlots(const std::string& type, const std::string& object,
                                           bool with_values) {
  using Result = std::optional<std::vector<Slot>>;
  return Read(type, Result(), [&](Connection& c) -> Result {
    auto row = FindRow(c, object);
    if (!row) return std::nullopt;
    return SlotsOf(c, row->id, with_values);
  });
}

// No value means failure, with the path and the reason put in `error` unless that is null. An
// SqlError thrown on either route below is caught and reported the same way.
std::optional<std::vector<Object>> ReadAll(const std::string& type, std::string* error) {
  const std::string path = PathOf(type);
  auto fail = [&](const std::string& what) {
    if (error != nullptr) *error = path + ": " + what;
    return std::nullopt;
  };
  auto read_all = [](Connection& c) {
    std::vector<Object> objects;
    std::vector<sqlite3_int64> ids;
    {
      Query q(c, kListObjects);
      while (q.Step()) {
        ids.push_back(q.Id(0));
        objects.push_back(Object{q.Text(1), q.Text(2), {}});
      }
    }
    // `ids` and `objects` were filled in step, so index i names the same row in both. The slots
    // are read after the listing query has gone out of scope.
    for (std::size_t i = 0; i < ids.size(); ++i) objects[i].slots = SlotsOf(c, ids[i], true);
    return objects;
  };
  try {
    Registry& r = Registry::Get();
    // Both lookups come before ForRead so that it is asked for a connection only when the file is
    // already attached to its directory's group. A null result from ForRead falls through to the
    // separate reader below.
    if (FileGroup* g = r.FindGroup(path); g != nullptr && g->Find(path) != nullptr) {
      Connection* c = ForRead(path);
      if (c != nullptr) return read_all(*c);
    }
    // Not open here: read through a connection of its own that cannot
    // write, so that reading never changes the file.
    std::string why;
    switch (Inspect(path, &why)) {
      case FileStatus::kMissing:
        return fail("no such file");
      case FileStatus::kForeign:
        return fail("not a valid record file (" + why + ")");
      // A file without a schema yet is a valid store with no objects, so this is a success and not
      // an error.
      case FileStatus::kEmpty:
        return std::vector<Object>();
      case FileStatus::kRecordFile:
        break;
    }
    // The group is local to this call, so its connection must not outlive it. read_all returns the
    // objects by value, and that result is built before the group is destroyed.
    FileGroup reader(DirectoryOf(path));
    return read_all(*reader.AttachReadOnly(path));
  } catch (const SqlError& e) {
    return fail(e.what());
  }
}

// ---- Writes ------------------------------------------------------------------

bool CreateObject(const std::string& type, const std::string& object,
                  const std::string& attribute) {
  if (object.empty()) return false;
  return Write(
      type, [&](Connection& c) { EnsureObject(c, object, attribute); },
      [](Connection&) { return true; });
}

bool WriteSlot(const std::string& type, const std::string& object, const std::string& slot,
               const SlotValue& value, bool create_object) {
  if (object.empty() || slot.empty()) return false;
  // A write that needs an existing object creates no file when it is absent.
  if (!create_object && !ObjectExists(type, object)) return false;
  // Set by the write step when the object is absent, so that the call reports false even if Write
  // itself succeeds.
  bool found = true;
  const bool ok = Write(
      type,
      [&](Connection& c) {
        sqlite3_int64 id = 0;
        if (create_object) {
          id = EnsureObject(c, object, "");
        } else if (auto row = FindRow(c, object)) {
          id = row->id;
        } else {
          found = false;
          return;
        }
        Upsert(c, id, slot, value);
      },
      [&](Connection& c) { return FindRow(c, object).has_value(); });
  return ok && found;
}

// The slot holds a list with one item per line: appending "a" and then "b" to a missing slot gives
// "a", then "a\nb". A missing object is created with an empty attribute.
bool AppendToSlot(const std::string& type, const std::string& object, const std::string& slot,
                  const std::string& item) {
  if (object.empty() || slot.empty()) return false;
  return Write(
      type,
      [&](Connection& c) {
        const sqlite3_int64 id = EnsureObject(c, object, "");
        std::string text;
        {
          Query q(c, kReadSlot);
          q.BindId(1, id).Bind(2, slot);
          // A value of another kind is turned into text first, and the slot is stored as text from
          // then on. The old value is read inside the same write step that stores the new one.
          if (q.Step()) text = ValueFromRow(q.Int(0), q.Text(1), q.Real(2), q.Text(3)).AsText();
        }
        if (!text.empty()) text += '\n';
        text += item;
        Upsert(c, id, slot, SlotValue::Text(std::move(text)));
      },
      [&](Connection& c) { return FindRow(c, object).has_value(); });
}

bool DeleteSlot(const std::string& type, const std::string& object, const std::string& slot) {
  if (!ObjectExists(type, object)) return true;
  return Write(
      type,
      [&](Connection& c) {
        if (auto row = FindRow(c, object)) {
          Query q(c, kDeleteSlot);
          q.BindId(1, row->id).Bind(2, slot);
          q.Step();
        }
      },
      [](Connection&) { return true; });
}

bool DeleteObject(const std::string& type, const std::string& object) {
  if (!ObjectExists(type, object)) return true;
  return Write(type, [&](Connection& c) {
    if (auto row = FindRow(c, object)) {
      DeleteSlotsOf(c, row->id);
      Query q(c, kDeleteObject);
      q.BindId(1, row->id);
      q.Step();
      ForgetRows(c);
    }
  });
}

// Slots not in the list are lost, and an empty list leaves the object in place with none. A
// missing object is created, and entries without a name are skipped.
bool ReplaceSlots(const std::string& type, const std::string& object,
                  const std::vector<Slot>& slots) {
  if (object.empty()) return false;
  return Write(type, [&](Connection& c) {
    const sqlite3_int64 id = EnsureObject(c, object, "");
    DeleteSlotsOf(c, id);
    for (const Slot& s : slots) {
      if (!s.name.empty()) Upsert(c, id, s.name, s.value);
    }
  });
}

// With `replace_all`, objects not in the list disappear; without it they stay as they are. In both
// cases a listed object ends up with the attribute and slots given here, not a merge with its old
// ones.
bool WriteObjects(const std::string& type, const std::vector<Object>& objects, bool replace_all) {
  return Write(type, [&](Connection& c) {
    if (replace_all) {
      c.Run(kDeleteAllSlots);
      c.Run(kDeleteAllObjects);
    }
    ForgetRows(c);
    for (const Object& o : objects) {
      sqlite3_int64 id = 0;
      // This can match even after everything was deleted, when the list names an object twice. The
      // later entry then replaces the slots of the earlier one: A with slot x followed by A with
      // slot y leaves just y.
      if (auto row = FindRow(c, o.name)) {
        id = row->id;
        DeleteSlotsOf(c, id);
        Query q(c, kSetAttribute);
        q.BindId(1, id).Bind(2, o.attribute);
        q.Step();
        // The row found above still carries the old attribute, so remembered rows are dropped
        // before the next lookup.
        ForgetRows(c);
      } else {
        id = EnsureObject(c, o.name, o.attribute);
      }
      for (const Slot& s : o.slots) Upsert(c, id, s.name, s.value);
    }
  });
}

}  // namespace host::rf
