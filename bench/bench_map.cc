// bench_map [--large] [--seed S] [--sizes N,N,...] [--repeat R]
// [--held-only | --alone-only | --held-road-only | --session-only] [--statements]
// [--callers TEXT]:
// maps generated cases of 1,000 and 10,000 blocks (and 100,000 with --large)
// block by block with Map_A_Block, once as the module alone and once with
// the record files held loaded by the caller as the command does, and as
// the silent mapping session of the whole case (a first run, and a rerun on
// "Last Mapping" that must change nothing). Two
// baselines write what the run wrote: one writes the components and
// mapping slots through the record library in one transaction per file;
// the raw writer puts every row the held run left in every record file
// straight into SQLite (same schema and settings, one transaction per
// file) and checks that the files then equal the run's. Reports blocks per
// second and the peak memory of each run; the case generation, the import
// and every run are forked children, so they do not share a peak. Mapping
// runs are the best of R (default 3; one run above 10,000 blocks). Exits 1
// when ten times the blocks take more than 10.5 times as long, or when the
// raw writer's files differ from the run's.
#include <dlfcn.h>
#include <execinfo.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <unordered_set>
#include <vector>

#include "bench/case_gen.h"
#include "bench/growth.h"
#include "blockmap/components.h"
#include "blockmap/deletion.h"
#include "blockmap/records.h"
#include "blockmap/session.h"
#include "blockmap/targets.h"
#include "blockmap/text.h"
#include "cli/case_blocks.h"
#include "cli/held_load.h"
#include "cli/workspace.h"
#include "host/case_import.h"
#include "host/host_data.h"
#include "host/lists.h"
#include "host/messages.h"
#include "host/project.h"
#include "host/record_store.h"
#include "host/records.h"
#include "host/services.h"
#include "host/simcase.h"
#include "host/workspace.h"
#include "records/vocabulary.h"

namespace fs = std::filesystem;

namespace {

constexpr char kProject[] = "BENCH";
constexpr char kScenario[] = "BASE";
using blockmap::kLastMappedNames;
using blockmap::kMapFile;
using blockmap::kMappedNames;
using blockmap::kProcFile;
using blockmap::kProjFile;
using blockmap::kProjmapFile;

// What a child reports back through its pipe.
struct RunResult {
  int ok = 0;
  double seconds = 0;  // the measured part
  // Time of the first and of the last tenth of the blocks: a cost per block
  // that grows as the records fill shows as a last tenth slower than the first.
  double first_tenth = 0;
  double last_tenth = 0;
  long blocks = 0;  // blocks handled in the measured part
  long components = 0;
  long rows = 0;  // rows written by the raw writer
  long messages = 0;
  long long statements = 0;  // SQL statements run in the measured part
  long long written = 0;     // bytes written to storage in the measured part
  double close = 0;          // of `seconds`, the close (the log's checkpoint)
};

// Statements executed by anyone in the process: every sqlite3_step that
// starts a statement (not the later steps through its rows). This
// definition takes the place of the library's for the whole process (the
// executable exports it), and calls the library's.
long long g_statements = 0;

// With --statements: every statement started, by its text, how many
// repeat an earlier one exactly (same text and bound values), so that a
// read made twice shows, and the rows they gave. With --callers TEXT: the call stacks of the
// statements whose text holds TEXT.
struct StatementTally {
  long long count = 0;
  long long repeats = 0;
  long long rows = 0;
};
bool g_tally_statements = false;
std::map<std::string, StatementTally> g_by_text;
std::unordered_set<std::string> g_seen;
std::string g_callers_of;
std::map<std::pair<std::string, std::vector<void*>>, long long> g_callers;

void TallyStatement(sqlite3_stmt* stmt) {
  const char* sql = sqlite3_sql(stmt);
  StatementTally& tally = g_by_text[sql != nullptr ? sql : "?"];
  ++tally.count;
  if (char* expanded = sqlite3_expanded_sql(stmt)) {
    if (!g_seen.insert(expanded).second) ++tally.repeats;
    sqlite3_free(expanded);
  }
  if (!g_callers_of.empty() && sql != nullptr && std::strstr(sql, g_callers_of.c_str())) {
    std::vector<void*> frames(24);
    frames.resize(static_cast<std::size_t>(backtrace(frames.data(), 24)));
    ++g_callers[{sql, frames}];
  }
}

}  // namespace

extern "C" int sqlite3_step(sqlite3_stmt* stmt) {
  using Step = int (*)(sqlite3_stmt*);
  static const Step real = reinterpret_cast<Step>(dlsym(RTLD_NEXT, "sqlite3_step"));
  if (stmt != nullptr && sqlite3_stmt_busy(stmt) == 0) {
    ++g_statements;
    if (g_tally_statements) TallyStatement(stmt);
  }
  const int rc = real(stmt);
  if (g_tally_statements && rc == SQLITE_ROW) {
    const char* sql = sqlite3_sql(stmt);
    ++g_by_text[sql != nullptr ? sql : "?"].rows;
  }
  return rc;
}

namespace {

// Bytes this process has caused to be written to storage
// (/proc/self/io's write_bytes).
long long WrittenBytes() {
  std::ifstream io("/proc/self/io");
  std::string key;
  long long value = 0;
  while (io >> key >> value) {
    if (key == "write_bytes:") return value;
  }
  return 0;
}

// The statements run and the bytes written since it was made.
struct IoCounter {
  IoCounter() {
    g_by_text.clear();
    g_seen.clear();
    g_callers.clear();
  }
  long long statements = g_statements;
  long long bytes = WrittenBytes();
  long long Statements() const { return g_statements - statements; }
  long long Written() const { return WrittenBytes() - bytes; }
};

void PrintStatementTally(const char* what, long blocks);

struct ChildRun {
  RunResult result;
  long peak_kb = 0;
  bool ok = false;
};

// Runs `body` in a forked child; its result comes back through a pipe and
// its peak resident size from wait4.
ChildRun RunInChild(const std::function<RunResult()>& body) {
  int fds[2];
  ChildRun run;
  if (pipe(fds) != 0) return run;
  std::cout.flush();
  const pid_t pid = fork();
  if (pid < 0) return run;
  if (pid == 0) {
    close(fds[0]);
    RunResult r;
    try {
      r = body();
    } catch (const std::exception& e) {
      std::cerr << "bench_map: " << e.what() << '\n';
      r.ok = 0;
    }
    const ssize_t n = write(fds[1], &r, sizeof r);
    _exit(n == static_cast<ssize_t>(sizeof r) ? 0 : 1);
  }
  close(fds[1]);
  const ssize_t n = read(fds[0], &run.result, sizeof run.result);
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  run.peak_kb = usage.ru_maxrss;
  run.ok = n == static_cast<ssize_t>(sizeof run.result) && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0 && run.result.ok != 0;
  return run;
}

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void CountMessages(long* messages) {
  host::SetMessageSink([messages](const std::string& text) {
    if ((*messages)++ < 5) std::cerr << "bench_map: host: " << text << '\n';
  });
  host::SetStatusSink([](int, int, const std::string&) {});
}

// Makes a workspace with the host data installed and the case imported.
RunResult ImportCase(const fs::path& dir, const fs::path& case_file) {
  RunResult r;
  CountMessages(&r.messages);
  fs::create_directories(dir / "cache");
  const blockmap_cli::Workspace ws{dir.string(), kProject, kScenario};
  host::SetWorkspace(ws.dir);
  std::string error;
  if (!host::CreateScenario(kProject, kScenario, &error)) throw std::runtime_error(error);
  blockmap_cli::ActivateWorkspace(ws);
  if (!host::InstallHostData(host::DefaultDataDirectory(), &error)) {
    throw std::runtime_error("host data: " + error);
  }
  const auto start = std::chrono::steady_clock::now();
  if (!host::ImportCaseFile(case_file.string(), &error)) throw std::runtime_error(error);
  host::CloseAllRecordFiles();
  r.seconds = Since(start);
  CtvSimCase sim_case(0, kProcFile, kProject, kScenario, 0, 4);
  CStrList blocks;
  sim_case.GetUnitOps(blocks);
  r.blocks = blocks.GetLength();
  host::CloseAllRecordFiles();
  r.ok = 1;
  return r;
}

// Opens a copy of the imported workspace.
blockmap_cli::Workspace OpenCopy(const fs::path& imported, const fs::path& dir, long* messages) {
  fs::copy(imported, dir, fs::copy_options::recursive);
  CountMessages(messages);
  const blockmap_cli::Workspace ws{dir.string(), kProject, kScenario};
  blockmap_cli::ActivateWorkspace(ws);
  return ws;
}

std::string ReadSlot(const char* type, const char* object, const std::string& slot) {
  std::vector<char> out(1 << 16, '\0');
  _tv_ld_10(type, object, slot.c_str(), out.data(), "", out.size());
  return out.data();
}

// A copy of a workspace opened for a run: its mappable blocks (hierarchy
// blocks through their members) and its project.
struct OpenedCase {
  OpenedCase(const fs::path& from, const fs::path& to, long* messages)
      : ws(OpenCopy(from, to, messages)),
        blocks(blockmap_cli::ListCaseBlocks(ws)),
        project(0, kProject, kScenario) {
    std::vector<const blockmap_cli::CaseBlock*> all;
    for (const auto& b : blocks.all()) all.push_back(&b);
    targets = blockmap_cli::MappableBlocks(blocks, all);
    if (!project.IsValid()) throw std::runtime_error("project does not open");
  }
  blockmap_cli::Workspace ws;
  blockmap_cli::CaseBlocks blocks;
  std::vector<const blockmap_cli::CaseBlock*> targets;
  CtvProject project;
};

// Runs `body` on every target block with its key in a writable buffer,
// timed into `r` (its whole time and that of its first and last tenth),
// with the files held as the command holds them when `hold_files`,
// renewed every batch.
template <typename Body>
void TimeEachBlock(const std::vector<const blockmap_cli::CaseBlock*>& targets, bool hold_files,
                   RunResult* r, Body&& body) {
  const IoCounter io;
  const auto start = std::chrono::steady_clock::now();
  {
    std::unique_ptr<blockmap_cli::HeldLoads> loads;
    if (hold_files) {
      loads = std::make_unique<blockmap_cli::HeldLoads>(blockmap_cli::MappingRunFiles());
    }
    std::vector<char> key(512);
    const std::size_t tenth = targets.size() / 10;
    auto mark = start;
    for (std::size_t i = 0; i < targets.size(); ++i) {
      if (i == tenth) r->first_tenth = Since(start);
      if (i == targets.size() - tenth) mark = std::chrono::steady_clock::now();
      if (loads && i > 0 && i % blockmap_cli::kBlocksPerTransaction == 0) loads->Renew();
      std::fill(key.begin(), key.end(), '\0');
      targets[i]->name.copy(key.data(), key.size() - 1);
      body(*targets[i], key.data());
    }
    r->last_tenth = Since(mark);
  }
  const auto closing = std::chrono::steady_clock::now();
  host::CloseAllRecordFiles();
  r->close = Since(closing);
  r->seconds = Since(start);
  r->statements = io.Statements();
  r->written = io.Written();
  PrintStatementTally(hold_files ? "Map_A_Block, files held" : "Map_A_Block",
                      static_cast<long>(targets.size()));
}

// Maps every block of the case with Map_A_Block (hierarchy blocks through
// their members), then writes the records the run made to `records` for
// the baseline.
RunResult MapCase(const fs::path& root, bool hold_files) {
  RunResult r;
  OpenedCase run(root / "imported", root / "map-ws", &r.messages);
  const auto& targets = run.targets;
  CtvProject& project = run.project;

  TimeEachBlock(targets, hold_files, &r, [&](const blockmap_cli::CaseBlock& block, char* key) {
    Map_A_Block(&project, "PROJ", block.area.c_str(), key, VRX_MAP_BASIS_SIM_DATA);
  });
  r.blocks = static_cast<long>(targets.size());

  // The records the run made, for the baseline to write again: one JSON
  // line per block, so that collecting them adds little to the peak.
  std::ofstream out(root / "records.jsonl");
  {
    blockmap::ScopedLoad proj(kProjFile, blockmap::LoadMode::kRead);
    blockmap::ScopedLoad projmap(kProjmapFile, blockmap::LoadMode::kRead);
    blockmap::ScopedLoad map(kMapFile, blockmap::LoadMode::kRead);
    for (const auto* block : targets) {
      const std::string names = ReadSlot(kProjmapFile, kMappedNames, block->name);
      nlohmann::json components = nlohmann::json::array();
      for (const std::string& name : blockmap::SplitListSkipEmpty(names)) {
        TvList2* slot_names = nullptr;
        TvList2* slot_values = nullptr;
        nlohmann::json slots = nlohmann::json::array();
        if (lo_load_list2_all(kProjFile, name.c_str(), &slot_names, &slot_values)) {
          for (int i = 0; i < list2_length(slot_names); ++i) {
            const char* v = list2_get_item(slot_values, i, nullptr);
            slots.push_back({list2_get_item(slot_names, i, nullptr), v ? v : ""});
          }
        }
        list2_delete(slot_names);
        list2_delete(slot_values);
        components.push_back({{"name", name}, {"slots", slots}});
        ++r.components;
      }
      const nlohmann::json line = {{"block", block->name},
                                   {"area", block->area},
                                   {"names", names},
                                   {"last", ReadSlot(kMapFile, kLastMappedNames, block->name)},
                                   {"components", components}};
      out << line.dump() << '\n';
    }
  }
  r.ok = 1;
  return r;
}

// The session's silent whole-case run, as a host starts it: a first run on
// the imported project, or (with `rerun`) a second run on "Last Mapping"
// (partial costing starts it there) after an untimed first one, which must
// leave every component as it was.
RunResult SessionRun(const fs::path& root, bool rerun) {
  RunResult r;
  OpenCopy(root / "imported", root / "session-ws", &r.messages);
  auto equipment = [] {
    CtvProject project(0, kProject, kScenario);
    CStrList list;
    project.GetEquipment(list, nullptr, 1);
    return list.Items();
  };
  if (rerun) {
    CtvMap first(nullptr, 0, kProject, kScenario);
    first.SetSilentRun(1);
    if (first.DoMapping() != 1) throw std::runtime_error("the first session run failed");
    host::CloseAllRecordFiles();
  }
  std::vector<std::string> before;
  if (rerun) before = equipment();
  CtvSimCase sim_case(0, "proc", kProject, kScenario, 0, 4);
  CStrList blocks;
  sim_case.GetUnitOps(blocks);

  const IoCounter io;
  const auto start = std::chrono::steady_clock::now();
  {
    CtvMap session(nullptr, 0, kProject, kScenario);
    session.SetSilentRun(1);
    session.SetPartialCosting(rerun ? 1 : 0);
    if (session.DoMapping() != 1) throw std::runtime_error("the session run failed");
    const auto closing = std::chrono::steady_clock::now();
    host::CloseAllRecordFiles();
    r.close = Since(closing);
  }
  r.seconds = Since(start);
  r.statements = io.Statements();
  r.written = io.Written();
  r.blocks = blocks.GetLength();
  PrintStatementTally(rerun ? "session, Last Mapping rerun" : "session, first run", r.blocks);
  const std::vector<std::string> after = equipment();
  r.components = static_cast<long>(after.size());
  if (rerun && after != before) throw std::runtime_error("the rerun changed the components");
  r.ok = 1;
  return r;
}

// Remaps a sized project: on a copy of the held run's workspace every
// mapped component is marked sized, then each block's mappings are deleted
// and the block mapped again, with the files held as the command holds them.
RunResult RemapSized(const fs::path& root) {
  RunResult r;
  OpenedCase run(root / "map-ws", root / "remap-ws", &r.messages);
  const auto& targets = run.targets;
  CtvProject& project = run.project;
  {
    blockmap::ScopedLoad proj(kProjFile, blockmap::LoadMode::kUpdate,
                              blockmap::LoadRelease::kRewritten);
    for (const auto* block : targets) {
      for (const std::string& name :
           blockmap::SplitListSkipEmpty(ReadSlot(kProjmapFile, kMappedNames, block->name))) {
        _tv_ld_13(kProjFile, blockmap::kSizedEquipments, name.c_str(), "1");
      }
    }
  }
  char kind[] = "PROJ";
  TimeEachBlock(targets, /*hold_files=*/true, &r,
                [&](const blockmap_cli::CaseBlock& block, char* key) {
                  if (IsMapped2(key) != 0) DeleteAllMappings_for_SimBlock(&project, key, "", kind);
                  Map_A_Block(&project, "PROJ", block.area.c_str(), key, VRX_MAP_BASIS_SIM_DATA);
                });
  r.blocks = static_cast<long>(targets.size());
  r.ok = 1;
  return r;
}

// Writes the recorded components and mapping slots through the record
// library in one transaction per file.
RunResult WriteBaseline(const fs::path& root) {
  RunResult r;
  OpenCopy(root / "imported", root / "base-ws", &r.messages);
  // Read whole before the clock starts.
  std::vector<nlohmann::json> records;
  std::ifstream in(root / "records.jsonl");
  for (std::string line; std::getline(in, line);) records.push_back(nlohmann::json::parse(line));

  const auto start = std::chrono::steady_clock::now();
  _tv_ld_32(kProjFile);
  _tv_ld_32(kProjmapFile);
  _tv_ld_32(kMapFile);
  for (const auto& block : records) {
    const std::string name = block["block"].get<std::string>();
    const std::string area = block["area"].get<std::string>();
    for (const auto& c : block["components"]) {
      const std::string component = c["name"].get<std::string>();
      _tv_ld_20(kProjFile, component.c_str(), area.c_str());
      for (const auto& slot : c["slots"]) {
        _tv_ld_13(kProjFile, component.c_str(), slot[0].get<std::string>().c_str(),
                  slot[1].get<std::string>().c_str());
      }
      ++r.components;
    }
    _tv_ld_13(kProjmapFile, kMappedNames, name.c_str(), block["names"].get<std::string>().c_str());
    _tv_ld_13(kMapFile, kLastMappedNames, name.c_str(), block["last"].get<std::string>().c_str());
    ++r.blocks;
  }
  _tv_ld_34(kMapFile);
  _tv_ld_34(kProjmapFile);
  _tv_ld_34(kProjFile);
  r.seconds = Since(start);
  r.ok = 1;
  return r;
}

// ---- The raw writer ---------------------------------------------------------------

// One SQLite connection, closed on every path.
struct Db {
  sqlite3* db = nullptr;
  explicit Db(const fs::path& file) {
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
      throw std::runtime_error("cannot open " + file.string());
    }
  }
  ~Db() { sqlite3_close(db); }
  Db(const Db&) = delete;
  Db& operator=(const Db&) = delete;
  void Exec(const std::string& sql) const {
    char* message = nullptr;
    if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
      const std::string text = message != nullptr ? message : "?";
      sqlite3_free(message);
      throw std::runtime_error(sql.substr(0, 60) + ": " + text);
    }
  }
  // The single number a query gives.
  long long Count(const std::string& sql) const {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sql.substr(0, 60) + ": " + sqlite3_errmsg(db));
    }
    long long n = -1;
    if (sqlite3_step(stmt) == SQLITE_ROW) n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
  }
};

std::string Quoted(const fs::path& file) {
  std::string text = "'";
  for (char c : file.string()) text += c == '\'' ? std::string("''") : std::string(1, c);
  return text + "'";
}

// The rows a run left in one record file (a part of the scenario's
// database): object and slot rows that are new or changed against the
// database as imported, and the keys of rows it removed. Read whole before
// the clock starts.
struct FileRows {
  std::string part;  // the record file's name
  long long id = 0;  // its part's id (its tables' prefix)
  bool existed = false;  // whether the imported database has it
  struct Object {
    long long id;
    std::string name, attribute;
  };
  struct Slot {
    long long object_id;
    std::string name;
    long long seq, kind;
    std::string text;
    double number;
    std::string units;
  };
  std::vector<std::string> schema;  // its tables, indexes and triggers, as the run made them
  std::vector<Object> objects;
  std::vector<Slot> slots;
  std::vector<long long> removed_objects;
  std::vector<std::pair<long long, std::string>> removed_slots;
  std::size_t rows() const {
    return objects.size() + slots.size() + removed_objects.size() + removed_slots.size();
  }
  std::string Table(const char* which) const { return "p" + std::to_string(id) + "_" + which; }
};

std::string Text(sqlite3_stmt* stmt, int column) {
  const unsigned char* text = sqlite3_column_text(stmt, column);
  return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

template <typename Row>
void Select(const Db& db, const std::string& sql, Row&& row) {
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
    throw std::runtime_error(sql.substr(0, 60) + ": " + sqlite3_errmsg(db.db));
  }
  while (sqlite3_step(stmt) == SQLITE_ROW) row(stmt);
  sqlite3_finalize(stmt);
}

// The rows of every record file of the run's database `after` against the
// imported database `before`. Parts keep their ids: the run worked on a copy.
std::vector<FileRows> CollectRows(const fs::path& before, const fs::path& after) {
  std::vector<FileRows> files;
  Db db(after);
  db.Exec("ATTACH " + Quoted(before) + " AS old");
  Select(db,
         "SELECT p.id, p.name, o.id IS NOT NULL FROM parts p LEFT JOIN old.parts o ON o.id = "
         "p.id AND o.name = p.name ORDER BY p.id",
         [&](sqlite3_stmt* s) {
           FileRows f;
           f.id = sqlite3_column_int64(s, 0);
           f.part = Text(s, 1);
           f.existed = sqlite3_column_int(s, 2) != 0;
           files.push_back(f);
         });
  for (FileRows& rows : files) {
    const std::string objects = rows.Table("objects"), slots = rows.Table("slots");
    Select(db,
           "SELECT sql FROM sqlite_schema WHERE tbl_name IN ('" + objects + "', '" + slots +
               "') ORDER BY CASE type WHEN 'table' THEN 0 WHEN 'index' THEN 1 ELSE 2 END, name",
           [&](sqlite3_stmt* s) { rows.schema.push_back(Text(s, 0)); });
    const std::string old_objects =
        rows.existed ? "old." + objects : "(SELECT * FROM " + objects + " WHERE 0)";
    const std::string old_slots =
        rows.existed ? "old." + slots : "(SELECT * FROM " + slots + " WHERE 0)";
    Select(db,
           "SELECT id, name, attribute FROM " + objects +
               " EXCEPT SELECT id, name, attribute FROM " + old_objects,
           [&](sqlite3_stmt* s) {
             rows.objects.push_back({sqlite3_column_int64(s, 0), Text(s, 1), Text(s, 2)});
           });
    Select(db, "SELECT * FROM " + slots + " EXCEPT SELECT * FROM " + old_slots,
           [&](sqlite3_stmt* s) {
             rows.slots.push_back({sqlite3_column_int64(s, 0), Text(s, 1),
                                   sqlite3_column_int64(s, 2), sqlite3_column_int64(s, 3),
                                   Text(s, 4), sqlite3_column_double(s, 5), Text(s, 6)});
           });
    if (rows.existed) {
      Select(db, "SELECT id FROM " + old_objects + " WHERE id NOT IN (SELECT id FROM " + objects +
                     ")",
             [&](sqlite3_stmt* s) { rows.removed_objects.push_back(sqlite3_column_int64(s, 0)); });
      Select(db,
             "SELECT object_id, name FROM " + old_slots + " o WHERE NOT EXISTS (SELECT 1 FROM " +
                 slots + " n WHERE n.object_id = o.object_id AND n.name = o.name)",
             [&](sqlite3_stmt* s) {
               rows.removed_slots.emplace_back(sqlite3_column_int64(s, 0), Text(s, 1));
             });
    }
  }
  return files;
}

// Writes the rows of every record file into `file` (a copy of the database
// as imported) with the store's settings: one transaction over all of them
// (`atomic`, as the store commits) or one per record file, then closes it
// (the checkpoint that copies the log into the database is in the time).
void WriteRows(const fs::path& file, const std::vector<FileRows>& files, bool atomic) {
  Db db(file);
  db.Exec("PRAGMA journal_mode=WAL");
  db.Exec("PRAGMA synchronous=NORMAL");
  db.Exec("PRAGMA cache_size=-4096");
  db.Exec("PRAGMA wal_autocheckpoint=4096");
  auto prepare = [&](const std::string& sql) {
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db.db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) {
      throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.db));
    }
    return std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>(stmt, sqlite3_finalize);
  };
  auto step = [&](sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(sqlite3_errmsg(db.db));
    sqlite3_reset(stmt);
  };
  if (atomic) db.Exec("BEGIN IMMEDIATE");
  for (const FileRows& rows : files) {
    if (!atomic) db.Exec("BEGIN IMMEDIATE");
    const std::string objects = rows.Table("objects"), slots = rows.Table("slots");
    if (!rows.existed) {
      db.Exec("INSERT INTO parts(id, name) VALUES (" + std::to_string(rows.id) + ", " +
              Quoted(rows.part) + ")");
      for (const std::string& sql : rows.schema) db.Exec(sql);
    }
    auto drop_slot = prepare("DELETE FROM " + slots + " WHERE object_id = ?1 AND name = ?2");
    for (const auto& [id, name] : rows.removed_slots) {
      sqlite3_bind_int64(drop_slot.get(), 1, id);
      sqlite3_bind_text(drop_slot.get(), 2, name.c_str(), -1, SQLITE_TRANSIENT);
      step(drop_slot.get());
    }
    auto drop_object = prepare("DELETE FROM " + objects + " WHERE id = ?1");
    for (long long id : rows.removed_objects) {
      sqlite3_bind_int64(drop_object.get(), 1, id);
      step(drop_object.get());
    }
    auto object = prepare("INSERT OR REPLACE INTO " + objects +
                          "(id, name, attribute) VALUES (?1, ?2, ?3)");
    for (const auto& o : rows.objects) {
      sqlite3_bind_int64(object.get(), 1, o.id);
      sqlite3_bind_text(object.get(), 2, o.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_text(object.get(), 3, o.attribute.c_str(), -1, SQLITE_STATIC);
      step(object.get());
    }
    auto slot = prepare("INSERT OR REPLACE INTO " + slots +
                        "(object_id, name, seq, kind, text, number, units) "
                        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    for (const auto& sl : rows.slots) {
      sqlite3_bind_int64(slot.get(), 1, sl.object_id);
      sqlite3_bind_text(slot.get(), 2, sl.name.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_int64(slot.get(), 3, sl.seq);
      sqlite3_bind_int64(slot.get(), 4, sl.kind);
      sqlite3_bind_text(slot.get(), 5, sl.text.c_str(), -1, SQLITE_STATIC);
      sqlite3_bind_double(slot.get(), 6, sl.number);
      sqlite3_bind_text(slot.get(), 7, sl.units.c_str(), -1, SQLITE_STATIC);
      step(slot.get());
    }
    if (!atomic) db.Exec("COMMIT");
  }
  if (atomic) db.Exec("COMMIT");
}

// True when record file `rows` holds the same rows in both databases.
bool SameRows(const fs::path& a, const fs::path& b, const FileRows& rows) {
  Db db(a);
  db.Exec("ATTACH " + Quoted(b) + " AS other");
  for (const char* table : {"objects", "slots"}) {
    const std::string t = rows.Table(table);
    const long long differ = db.Count("SELECT COUNT(*) FROM (SELECT * FROM main." + t +
                                      " EXCEPT SELECT * FROM other." + t + ")") +
                             db.Count("SELECT COUNT(*) FROM (SELECT * FROM other." + t +
                                      " EXCEPT SELECT * FROM main." + t + ")");
    if (differ != 0) return false;
  }
  return true;
}

// Writes every row the held run left (in every record file of the
// scenario) into a copy of the imported scenario, then checks the files
// against the run's. `blocks` counts the rows.
RunResult WriteRaw(const fs::path& root, bool atomic) {
  RunResult r;
  const fs::path scenario = fs::path(kProject) / kScenario;
  const fs::path imported = root / "imported" / scenario / "records.db";
  const fs::path mapped = root / "map-ws" / scenario / "records.db";
  const fs::path raw = root / "raw-ws";
  std::error_code ec;
  fs::remove_all(raw, ec);
  fs::copy(root / "imported", raw, fs::copy_options::recursive);
  const std::vector<FileRows> files = CollectRows(imported, mapped);
  for (const FileRows& f : files) r.rows += static_cast<long>(f.rows());
  std::ifstream records(root / "records.jsonl");
  for (std::string line; std::getline(records, line);) ++r.blocks;

  const IoCounter io;
  const auto start = std::chrono::steady_clock::now();
  WriteRows(raw / scenario / "records.db", files, atomic);
  r.seconds = Since(start);
  r.written = io.Written();

  r.ok = 1;
  for (const FileRows& rows : files) {
    if (!SameRows(raw / scenario / "records.db", mapped, rows)) {
      std::cerr << "bench_map: raw writer: " << rows.part << " differs from the run's\n";
      r.ok = 0;
    }
  }
  return r;
}

// Prints the statements tallied in a run of `blocks` blocks, most frequent
// first, per block (and the call stacks of those asked for, as module and
// offset, for addr2line).
void PrintStatementTally(const char* what, long blocks) {
  if (!g_tally_statements || blocks <= 0) return;
  std::vector<std::pair<std::string, StatementTally>> rows(g_by_text.begin(), g_by_text.end());
  std::sort(rows.begin(), rows.end(),
            [](const auto& a, const auto& b) { return a.second.count > b.second.count; });
  // The record files' names for their tables' prefixes (pN_).
  std::vector<std::pair<std::string, std::string>> parts;
  {
    g_tally_statements = false;
    const fs::path file = fs::path(host::StoreDirectory()) / "records.db";
    Db db(file);
    Select(db, "SELECT id, name FROM parts ORDER BY id DESC", [&](sqlite3_stmt* s) {
      parts.emplace_back("p" + Text(s, 0) + "_", Text(s, 1) + ".");
    });
    g_tally_statements = true;
  }
  for (auto& row : rows) {
    for (const auto& [prefix, name] : parts) {
      for (std::size_t at; (at = row.first.find(prefix)) != std::string::npos;)
        row.first.replace(at, prefix.size(), name);
    }
  }
  std::fprintf(stderr,
               "-- statements per block in %s (%ld blocks): per block, repeats, rows, text\n",
               what, blocks);
  for (const auto& [sql, tally] : rows) {
    const double per = static_cast<double>(tally.count) / static_cast<double>(blocks);
    if (per < 0.05) continue;
    std::fprintf(stderr, "%7.2f %7.2f %7.1f  %s\n", per,
                 static_cast<double>(tally.repeats) / static_cast<double>(blocks),
                 static_cast<double>(tally.rows) / static_cast<double>(blocks),
                 sql.substr(0, 150).c_str());
  }
  std::vector<std::pair<std::pair<std::string, std::vector<void*>>, long long>> stacks(
      g_callers.begin(), g_callers.end());
  std::sort(stacks.begin(), stacks.end(),
            [](const auto& a, const auto& b) { return a.second > b.second; });
  for (const auto& [what, n] : stacks) {
    std::fprintf(stderr, "-- %.3f per block: %s\n",
                 static_cast<double>(n) / static_cast<double>(blocks), what.first.substr(0, 60).c_str());
    for (void* frame : what.second) {
      Dl_info info{};
      if (dladdr(frame, &info) != 0 && info.dli_fname != nullptr) {
        std::fprintf(stderr, "     %s 0x%lx\n", info.dli_fname,
                     static_cast<unsigned long>(static_cast<char*>(frame) -
                                                static_cast<char*>(info.dli_fbase)));
      }
    }
  }
}

RunResult GenerateCaseFile(const fs::path& file, std::size_t blocks, std::uint32_t seed) {
  RunResult r;
  std::ofstream(file, std::ios::binary) << blockmap_bench::GenerateCase(blocks, seed);
  r.ok = fs::file_size(file) > 0 ? 1 : 0;
  return r;
}

void Report(std::size_t size, const char* what, const ChildRun& run) {
  if (!run.ok) {
    std::printf("%8zu  %-26s  failed\n", size, what);
    return;
  }
  const RunResult& r = run.result;
  std::printf("%8zu  %-26s  %9.3f s  %10.0f blocks/s  %8.1f MB peak", size, what, r.seconds,
              r.seconds > 0 ? static_cast<double>(r.blocks) / r.seconds : 0,
              static_cast<double>(run.peak_kb) / 1024.0);
  if (r.components > 0) std::printf("  %ld components", r.components);
  if (r.rows > 0) std::printf("  %ld rows", r.rows);
  if (r.first_tenth > 0) {
    std::printf("  first/last tenth %.3f/%.3f s", r.first_tenth, r.last_tenth);
  }
  if (r.written > 0 || r.statements > 0) {
    std::printf("  %.1f MB written", static_cast<double>(r.written) / 1e6);
    if (r.close > 0) std::printf("  close %.3f s", r.close);
    if (r.statements > 0 && r.blocks > 0) {
      std::printf("  %.1f statements/block",
                  static_cast<double>(r.statements) / static_cast<double>(r.blocks));
    }
  }
  std::printf("\n");
  if (r.messages > 0) std::printf("          (%ld host messages)\n", r.messages);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::size_t> sizes = {1000, 10000};
  std::uint32_t seed = 42;
  bool held_only = false;
  bool alone_only = false;      // Map_A_Block alone, nothing held: no other run
  bool held_road_only = false;  // Map_A_Block with the files held: no other run
  bool session_only = false;    // the session's first run and rerun: no other run
  int repeat = 3;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--large") {
      sizes.push_back(100000);
    } else if (arg == "--seed" && i + 1 < argc) {
      seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--sizes" && i + 1 < argc) {
      sizes = blockmap_bench::ParseSizes(argv[++i]);
    } else if (arg == "--repeat" && i + 1 < argc) {
      repeat = std::max(1, std::atoi(argv[++i]));
    } else if (arg == "--held-only") {
      held_only = true;
    } else if (arg == "--alone-only") {
      alone_only = true;
    } else if (arg == "--held-road-only") {
      held_only = held_road_only = true;
    } else if (arg == "--session-only") {
      session_only = true;
    } else if (arg == "--statements") {
      g_tally_statements = true;
    } else if (arg == "--callers" && i + 1 < argc) {
      g_tally_statements = true;
      g_callers_of = argv[++i];
    } else {
      std::cerr << "usage: bench_map [--large] [--seed S] [--sizes N,N,...] [--repeat R] "
                   "[--held-only | --alone-only | --held-road-only | --session-only] [--statements] "
                   "[--callers TEXT]\n";
      return 2;
    }
  }

  int status = 0;
  std::printf("%8s  %-26s  %11s  %17s  %13s\n", "blocks", "run", "time", "rate", "memory");
  // Measured mapping times by run, in size order.
  blockmap_bench::Timings map_times;
  for (const std::size_t size : sizes) {
    const std::string scratch = blockmap_bench::MakeScratchFolder("bench_map");
    if (scratch.empty()) return 1;
    const fs::path root = scratch;
    const fs::path case_file = root / "case.json";
    const bool generated = RunInChild([&] { return GenerateCaseFile(case_file, size, seed); }).ok;
    const ChildRun imported =
        generated ? RunInChild([&] { return ImportCase(root / "imported", case_file); })
                  : ChildRun();
    Report(size, generated ? "import (case file)" : "case generation", imported);
    if (!imported.ok) {
      std::error_code ec;
      fs::remove_all(root, ec);
      status = 1;
      continue;
    }
    // The best of several runs: the machine's other load only ever adds time.
    const int runs = size <= 10000 ? repeat : 1;
    auto best_of = [&](bool hold_files) {
      ChildRun best;
      for (int k = 0; k < runs; ++k) {
        std::error_code ec;
        fs::remove_all(root / "map-ws", ec);
        const ChildRun run = RunInChild([&] { return MapCase(root, hold_files); });
        if (run.ok && (!best.ok || run.result.seconds < best.result.seconds)) best = run;
      }
      return best;
    };
    for (const bool hold_files : {false, true}) {
      if (session_only || (held_only && !hold_files) || (alone_only && hold_files)) continue;
      const char* name = hold_files ? "Map_A_Block, files held" : "Map_A_Block";
      const ChildRun run = best_of(hold_files);
      Report(size, name, run);
      if (run.ok) map_times[name].emplace_back(size, run.result.seconds);
    }
    if (alone_only || held_road_only) {
      std::error_code ec;
      fs::remove_all(root, ec);
      continue;
    }
    for (const bool rerun : {false, true}) {
      std::error_code ec;
      fs::remove_all(root / "session-ws", ec);
      const char* name = rerun ? "session, Last Mapping rerun" : "session, first run";
      const ChildRun run = RunInChild([&] { return SessionRun(root, rerun); });
      Report(size, name, run);
      if (run.ok) map_times[name].emplace_back(size, run.result.seconds);
    }
    if (session_only) {
      std::error_code ec;
      fs::remove_all(root, ec);
      continue;
    }
    const ChildRun remap = RunInChild([&] { return RemapSized(root); });
    Report(size, "remap sized, files held", remap);
    if (remap.ok) map_times["remap sized, files held"].emplace_back(size, remap.result.seconds);
    Report(size, "baseline (one transaction)", RunInChild([&] { return WriteBaseline(root); }));
    const ChildRun per_file = RunInChild([&] { return WriteRaw(root, false); });
    Report(size, "raw writer, per file", per_file);
    const ChildRun raw = RunInChild([&] { return WriteRaw(root, true); });
    Report(size, "raw writer (SQLite rows)", raw);
    if (!raw.ok || !per_file.ok) status = 1;
    if (raw.ok) map_times["raw writer"].emplace_back(size, raw.result.seconds);
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // The cost per block must not grow with the case: ten times the blocks
  // may take at most 10.5 times as long.
  if (blockmap_bench::ReportGrowth(map_times, 1.05) != 0) status = 1;
  // How far the command's road is from writing the same rows directly.
  const auto& held = map_times["Map_A_Block, files held"];
  const auto& raw = map_times["raw writer"];
  for (const auto& [n, t] : held) {
    for (const auto& [m, u] : raw) {
      if (m == n && u > 0) {
        std::printf("files held / raw writer at %zu blocks: %.2f\n", n, t / u);
      }
    }
  }
  return status;
}
