// The command over a store that fails: killed mid-commit, out of space,
// read-only. What it saved is always whole, and a failure is never reported
// as success.
#include <signal.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "cli/test_runner.h"
#include "testing/store_files.h"

namespace {

using blockmap_cli_test::CommandTest;
using blockmap_cli_test::ReadFile;
using blockmap_cli_test::RunResult;
namespace fs = std::filesystem;

// Every file of a directory tree with its bytes.
std::map<std::string, std::string> Snapshot(const fs::path& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) files[entry.path().string()] = blockmap_cli_test::ReadFile(entry);
  }
  return files;
}

class StoreCliTest : public CommandTest {
 protected:
  // The "blocks" of `show WS --json`.
  nlohmann::json Blocks(const std::string& ws) {
    const RunResult show = Run({"show", ws, "--json"});
    EXPECT_EQ(show.status, 0) << show.err;
    return show.status == 0 ? nlohmann::json::parse(show.out).at("blocks") : nlohmann::json();
  }

  // The blocks of the gas plant mapped without interruption.
  nlohmann::json Reference() {
    EXPECT_EQ(Run({"init", "ref", "--case", Example("gas_plant.json")}).status, 0);
    EXPECT_EQ(Run({"map", "ref"}).status, 0);
    return Blocks("ref");
  }

  // Runs each command and expects it refused: exit 1, each of `says` in
  // its error, and the workspace "ws" byte for byte as it was.
  void ExpectRefused(const std::vector<std::vector<std::string>>& commands,
                     const std::vector<std::string>& says) {
    const auto before = Snapshot(root_ / "ws");
    for (const auto& args : commands) {
      const RunResult r = Run(args);
      EXPECT_EQ(r.status, 1) << args[0] << ": " << r.out;
      for (const std::string& text : says) {
        EXPECT_NE(r.err.find(text), std::string::npos) << args[0] << ": " << r.err;
      }
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << args[0] << ": " << r.err;
      EXPECT_EQ(Snapshot(root_ / "ws"), before) << args[0];
    }
  }

  void Init() {
    fs::remove_all(root_ / "ws");
    const RunResult init = Run({"init", "ws", "--case", Example("gas_plant.json")});
    ASSERT_EQ(init.status, 0) << init.err;
  }

  // Runs the command stopped at the store's fault point `point`: `act`
  // runs while it waits, then it goes on to its end.
  RunResult RunStoppedAt(const std::vector<std::string>& args, const std::string& point,
                         const std::function<void()>& act) {
    const fs::path out = root_ / "stdout";
    const fs::path err = root_ / "stderr";
    const pid_t pid =
        StartCommand(args, out, err, [&point] { setenv("BLOCKMAP_STOP_AT", point.c_str(), 1); });
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    EXPECT_TRUE(WIFSTOPPED(status)) << "the run did not reach " << point;
    if (WIFSTOPPED(status)) {
      act();
      kill(pid, SIGCONT);
      status = blockmap_cli_test::WaitStatus(pid);
    } else {
      status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    return {status, blockmap_cli_test::ReadFile(out), blockmap_cli_test::ReadFile(err)};
  }

  static int MappedBlocks(const nlohmann::json& blocks) {
    int n = 0;
    for (const auto& b : blocks) n += b.at("mapped").get<bool>() ? 1 : 0;
    return n;
  }
};

TEST_F(StoreCliTest, AMapKilledMidCommitSavesAllOfItsBatchOrNone) {
  const nlohmann::json reference = Reference();
  ASSERT_GT(MappedBlocks(reference), 0);
  // The sample is one batch: its files are created in it ("projmap",
  // "vrxproc"), and its commit appends their pages to the folder's log;
  // the log is copied into the database when the command closes it.
  for (const char* point : {"create-file", "before-commit", "wal-write:1", "wal-write:5",
                            "after-commit", "db-sync:1"}) {
    SCOPED_TRACE(point);
    Init();
    const RunResult killed =
        Run({"map", "ws"}, "", [point] { setenv("BLOCKMAP_KILL_AT", point, 1); });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;

    // A mapping session commits its preparations before its batches: a
    // kill leaves nothing mapped or the whole batch.
    const nlohmann::json after = Blocks("ws");
    if (MappedBlocks(after) != 0) EXPECT_EQ(after, reference);
    const RunResult rerun = Run({"map", "ws"});
    ASSERT_EQ(rerun.status, 0) << rerun.err;
    EXPECT_EQ(Blocks("ws"), reference);
  }
}

TEST_F(StoreCliTest, AStoreThatCannotWriteStopsTheCommandAndSavesNothing) {
  const nlohmann::json reference = Reference();
  // A file-size limit stands in for a full disk (it stops root too): the
  // log's index (32 KiB) fits, no batch's log (8 pages or more) does, so no
  // commit can land.
  auto full = [] {
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{36 << 10, 36 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
  };
  Init();
  const RunResult map = Run({"map", "ws"}, "", full);
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(map.err.rfind("blockmap: ", 0), 0u) << map.err;
  EXPECT_NE(map.err.find(".rmq"), std::string::npos) << map.err;
  EXPECT_NE(map.err.find(": "), std::string::npos) << map.err;  // and the reason
  EXPECT_EQ(std::count(map.err.begin(), map.err.end(), '\n'), 1) << map.err;
  EXPECT_EQ(map.out.find("Mapped "), std::string::npos) << map.out;
  EXPECT_NE(map.out.find("Saved the mapping of 0 of"), std::string::npos) << map.out << map.err;
  EXPECT_EQ(MappedBlocks(Blocks("ws")), 0);

  const RunResult rerun = Run({"map", "ws"});
  ASSERT_EQ(rerun.status, 0) << rerun.err;
  EXPECT_EQ(Blocks("ws"), reference);

  const RunResult del = Run({"delete", "ws", "--all"}, "", full);
  EXPECT_EQ(del.status, 1);
  EXPECT_EQ(std::count(del.err.begin(), del.err.end(), '\n'), 1) << del.err;
  EXPECT_EQ(del.out.find("Deleted"), std::string::npos) << del.out;
  EXPECT_EQ(Blocks("ws"), reference);
}

TEST_F(StoreCliTest, AReadOnlyWorkspaceIsShownButNotWritten) {
  const nlohmann::json reference = Reference();
  std::vector<fs::path> dirs;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "ref")) {
    if (entry.is_directory()) dirs.push_back(entry.path());
  }
  dirs.push_back(root_ / "ref");
  for (const fs::path& d : dirs) {
    fs::permissions(d, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
  }
  EXPECT_EQ(Blocks("ref"), reference);  // a reader needs no write access
  if (std::ofstream(root_ / "ref" / "probe").good()) {
    GTEST_SKIP() << "permission bits do not stop this user's writes";
  }
  const RunResult map = Run({"map", "ref"});
  EXPECT_EQ(map.status, 1);
  EXPECT_EQ(std::count(map.err.begin(), map.err.end(), '\n'), 1) << map.err;
  EXPECT_EQ(Blocks("ref"), reference);
  for (const fs::path& d : dirs) fs::permissions(d, fs::perms::owner_all, fs::perm_options::add);
}

void Overwrite(const fs::path& path, std::size_t offset, const std::string& bytes) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>(offset));
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

TEST_F(StoreCliTest, ADamagedFileStopsMapAndShowAndIsNamed) {
  struct Damage {
    const char* name;
    bool whole_store;
    std::function<void(const fs::path& folder, const std::string& file)> apply;
  };
  const Damage damages[] = {
      {"truncated", true,
       [](const fs::path& dir, const std::string&) {
         const fs::path p = blockmap_testing::StoreFile(dir);
         fs::resize_file(p, fs::file_size(p) / 2);
       }},
      {"zeroed header", true,
       [](const fs::path& dir, const std::string&) {
         Overwrite(blockmap_testing::StoreFile(dir), 0, std::string(100, '\0'));
       }},
      {"garbled page", false,
       [](const fs::path& dir, const std::string& file) {
         // The last page of the record file's tables.
         const std::vector<long> pages = blockmap_testing::RecordFilePages(dir, file);
         ASSERT_FALSE(pages.empty());
         blockmap_testing::OverwritePage(dir, pages.back(), 8, std::string(200, '\x5a'));
       }},
      {"foreign tables", false,
       [](const fs::path& dir, const std::string& file) {
         blockmap_testing::MakeRecordFileForeign(dir, file);
       }},
  };
  Reference();  // "ref": mapped once
  for (const char* file : {"proj", "projmap", "vrxproc", "map"}) {
    for (const Damage& d : damages) {
      SCOPED_TRACE(std::string(file) + ", " + d.name);
      fs::remove_all(root_ / "ws");
      fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
      const fs::path folder = root_ / "ws" / "PLANT" / "BASE";
      // Damage to one record file names it; damage to the folder's
      // database names the database.
      const fs::path path = d.whole_store ? fs::path(blockmap_testing::StoreFile(folder))
                                          : folder / (std::string(file) + ".rmq");
      d.apply(folder, file);
      std::vector<std::vector<std::string>> commands = {{"map", "ws"}};
      if (std::string(file) != "map") commands.push_back({"show", "ws"});
      ExpectRefused(commands, {path.string()});
    }
  }
}

// The record files held in the folder's database, by name.
std::vector<std::string> PartNames(const fs::path& folder) {
  sqlite3* db = nullptr;
  std::vector<std::string> names;
  const std::string path = blockmap_testing::StoreFile(folder.string());
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT name FROM parts ORDER BY id", -1, &s, nullptr);
    while (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      names.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return names;
}

// Every record file a command may write is checked before it begins: one
// that is not a record file stops the command before its first commit, by
// name, with nothing changed, however late the run would have written it
// (the stored options, the report and sizing records of a remap).
TEST_F(StoreCliTest, EveryFileACommandWritesIsCheckedBeforeItStarts) {
  Reference();
  const fs::path ref = root_ / "ref" / "PLANT" / "BASE";
  // Report and sizing records, as a host's sizing leaves them.
  const fs::path records = root_ / "records.json";
  std::ofstream(records) << R"({"objects": [{"name": "X", "slots": {"A": "1"}}]})";
  for (const char* file : {"REP_GEN", "SIZE"}) {
    const RunResult load = Run({"load", records.string(), (ref / (std::string(file) + ".rmq")).string()});
    ASSERT_EQ(load.status, 0) << load.err;
  }
  const std::vector<std::string> map = {"map", "ws", "--yes", "--size", "--evaluate"};
  ASSERT_EQ(Run({"map", "ref", "--yes", "--size", "--evaluate"}).status, 0);
  // Each record file the folder holds after a run with sizing, so that a
  // file a later change adds is covered without being named here.
  const std::vector<std::string> parts = PartNames(ref);
  ASSERT_GE(parts.size(), 9u);
  for (const std::string& part : parts) {
    if (part == "MAPPREVW") continue;  // made anew by every run (below)
    SCOPED_TRACE(part);
    fs::remove_all(root_ / "ws");
    fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
    const fs::path folder = root_ / "ws" / "PLANT" / "BASE";
    blockmap_testing::MakeRecordFileForeign(folder.string(), part);
    std::vector<std::vector<std::string>> commands = {map};
    if (part == "REP_GEN" || part == "SIZE") commands.push_back({"delete", "ws", "--all"});
    ExpectRefused(commands, {(folder / (part + ".rmq")).string(), "nothing was changed"});
  }
}

// The preview's scratch file is made anew by every run: damage to it, even
// damage that stops its tables being dropped, is said once and repaired,
// and never blocks a run.
TEST_F(StoreCliTest, ADamagedPreviewFileIsMadeAnewOnce) {
  const nlohmann::json reference = Reference();
  const struct {
    const char* what;
    std::function<void(const std::string& dir)> apply;
  } damages[] = {
      {"every page's header garbled",
       [](const std::string& dir) {
         for (const long page : blockmap_testing::RecordFilePages(dir, "MAPPREVW")) {
           blockmap_testing::OverwritePage(dir, page, 0, std::string(64, '\x5a'));
         }
       }},
      {"foreign tables",
       [](const std::string& dir) { blockmap_testing::MakeRecordFileForeign(dir, "MAPPREVW"); }},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    fs::remove_all(root_ / "ws");
    fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
    const fs::path folder = root_ / "ws" / "PLANT" / "BASE";
    ASSERT_FALSE(blockmap_testing::RecordFilePages(folder.string(), "MAPPREVW").empty());
    d.apply(folder.string());
    const std::string preview = (folder / "MAPPREVW.rmq").string();
    for (int run = 1; run <= 2; ++run) {
      const RunResult r = Run({"map", "ws"});
      EXPECT_EQ(r.status, 0) << run << ": " << r.err;
      const bool said = r.err.find(preview) != std::string::npos &&
                        r.err.find("made anew") != std::string::npos;
      EXPECT_EQ(said, run == 1) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), run == 1 ? 1 : 0) << r.err;
    }
    EXPECT_EQ(Blocks("ws"), reference);
    // The whole database is sound again: no page of the old file is left.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(blockmap_testing::StoreFile(folder.string()).c_str(), &db,
                              SQLITE_OPEN_READONLY, nullptr),
              SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
}

// The scenario's database removed, or replaced by a copy of itself as it
// was before the run (a backup put back), while `map` runs (the run stopped at one of its first commits, the
// change made, the run let go on): the run fails naming the database, the
// database is not made anew empty, a replacement is left as it was, and
// the run says it saved nothing more than it did.
TEST_F(StoreCliTest, ADatabaseRemovedOrReplacedUnderARunFailsIt) {
  Reference();
  const fs::path folder = root_ / "ws" / "PLANT" / "BASE";
  const fs::path store = blockmap_testing::StoreFile(folder.string());
  const std::string other =
      ReadFile(blockmap_testing::StoreFile((root_ / "ref" / "PLANT" / "BASE").string()));
  auto remove_store = [&] {
    for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(store.string() + suffix);
  };
  const struct {
    const char* what;
    bool replaced;
  } changes[] = {{"removed", false}, {"replaced", true}};
  for (const auto& change : changes) {
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(std::string(change.what) + " after commit " + std::to_string(k));
      fs::remove_all(root_ / "ws");
      fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
      const RunResult r = RunStoppedAt({"map", "ws"}, "after-commit:" + std::to_string(k), [&] {
        remove_store();
        if (change.replaced) std::ofstream(store, std::ios::binary) << other;
      });
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_NE(r.err.find(store.string()), std::string::npos) << r.err;
      EXPECT_NE(r.err.find(change.replaced ? "replaced" : "removed"), std::string::npos) << r.err;
      EXPECT_NE(r.out.find("Saved the mapping of 0 of 17 blocks"), std::string::npos) << r.out;
      if (change.replaced) {
        EXPECT_EQ(ReadFile(store), other);
      } else {
        EXPECT_FALSE(fs::exists(store));
      }
    }
  }
}

// SQLite's check of the whole database: "ok" when it is sound.
std::string IntegrityOf(const fs::path& folder) {
  sqlite3* db = nullptr;
  std::string result = "cannot open";
  const std::string path = blockmap_testing::StoreFile(folder.string());
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr);
    if (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return result;
}

// A record file removed by another program while `map` runs (stopped at
// one of its first commits): the run fails naming it and does not make it
// anew, and the database stays whole. (The run must keep its locks on the
// database throughout, or the other program, closing last, checks the log
// into the database and removes it under the run.)
TEST_F(StoreCliTest, ARecordFileRemovedUnderARunFailsItAndTheDatabaseStaysWhole) {
  Reference();
  const fs::path folder = root_ / "ws" / "PLANT" / "BASE";
  for (const std::string part : {"proj", "projmap"}) {
    for (int k = 1; k <= 4; ++k) {
      SCOPED_TRACE(part + " removed after commit " + std::to_string(k));
      fs::remove_all(root_ / "ws");
      fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
      const RunResult r = RunStoppedAt({"map", "ws"}, "after-commit:" + std::to_string(k), [&] {
        blockmap_testing::RemoveRecordFileByHand(folder.string(), part);
      });
      EXPECT_EQ(r.status, 1) << r.out;
      EXPECT_NE(r.err.find((folder / (part + ".rmq")).string()), std::string::npos) << r.err;
      const std::vector<std::string> parts = PartNames(folder);
      EXPECT_EQ(std::count(parts.begin(), parts.end(), part), 0);
      EXPECT_EQ(IntegrityOf(folder), "ok");
    }
  }
}

// A deletion of every mapping is one transaction whose log holds about
// all of the components' record file: when the log cannot fit (a
// file-size limit stands in for a full disk) the command says so before
// it deletes anything, with what it needs and where; with room it runs.
TEST_F(StoreCliTest, DeletingEveryMappingSaysFirstWhenItsLogCannotFit) {
  Reference();
  const fs::path store = blockmap_testing::StoreFile((root_ / "ws" / "PLANT" / "BASE").string());
  for (const long limit_kib : {48L, 64L << 10}) {
    SCOPED_TRACE(limit_kib);
    fs::remove_all(root_ / "ws");
    fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
    const auto before = Snapshot(root_ / "ws");
    const RunResult del = Run({"delete", "ws", "--all"}, "", [limit_kib] {
      signal(SIGXFSZ, SIG_IGN);
      const rlimit limit{static_cast<rlim_t>(limit_kib) << 10, static_cast<rlim_t>(limit_kib) << 10};
      setrlimit(RLIMIT_FSIZE, &limit);
    });
    if (limit_kib > 48) {
      EXPECT_EQ(del.status, 0) << del.err;
      EXPECT_EQ(MappedBlocks(Blocks("ws")), 0);
      continue;
    }
    EXPECT_EQ(del.status, 1);
    EXPECT_EQ(std::count(del.err.begin(), del.err.end(), '\n'), 1) << del.err;
    for (const std::string& says : {std::string("needs about "), store.string(), std::string("free some space"),
                                    std::string("nothing was changed")}) {
      EXPECT_NE(del.err.find(says), std::string::npos) << says << ": " << del.err;
    }
    EXPECT_EQ(Snapshot(root_ / "ws"), before);
  }
}

// The store's own record of a database: the workspace.json's id and the
// folder, in store_meta.
std::string StoreMeta(const fs::path& folder, const std::string& key) {
  sqlite3* db = nullptr;
  std::string value;
  const std::string path = blockmap_testing::StoreFile(folder.string());
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM store_meta WHERE key = ?1", -1, &s, nullptr);
    sqlite3_bind_text(s, 1, key.c_str(), -1, SQLITE_TRANSIENT);
    if (s != nullptr && sqlite3_step(s) == SQLITE_ROW) {
      value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return value;
}

// A folder's database copied in from another workspace, or from another
// folder of this one, is refused by name by every command, with nothing
// changed; a copy of the whole workspace is the same workspace and works.
TEST_F(StoreCliTest, ADatabaseOfAnotherWorkspaceOrFolderIsRefused) {
  Reference();
  ASSERT_EQ(Run({"init", "other", "--case", Example("gas_plant.json")}).status, 0);
  const struct {
    const char* what;
    fs::path from;
    const char* says;
  } copies[] = {
      {"another workspace's scenario", root_ / "other" / "PLANT" / "BASE", "another workspace"},
      {"this workspace's cache", root_ / "ref" / "cache", "folder 'cache'"},
  };
  const fs::path folder = root_ / "ws" / "PLANT" / "BASE";
  const std::string store = blockmap_testing::StoreFile(folder.string());
  for (const auto& c : copies) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "ws");
    fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
    fs::copy_file(blockmap_testing::StoreFile(c.from.string()), store,
                  fs::copy_options::overwrite_existing);
    ExpectRefused({{"map", "ws", "--yes"}, {"show", "ws"}, {"delete", "ws", "--all"}},
                  {store, c.says});
  }
  fs::remove_all(root_ / "ws");
  fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
  EXPECT_EQ(Run({"map", "ws", "--yes"}).status, 0);
}

// A scenario's log copied from another workspace's scenario killed
// mid-run is refused by every command before it is replayed, naming the
// log, with nothing changed; the other workspace replays its own, and with
// the copy removed this one works as before.
TEST_F(StoreCliTest, ALogCopiedFromAnotherDatabaseIsRefusedBeforeItIsReplayed) {
  const nlohmann::json reference = Reference();
  ASSERT_EQ(Run({"init", "other", "--case", Example("gas_plant.json")}).status, 0);
  const RunResult killed =
      Run({"map", "other"}, "", [] { setenv("BLOCKMAP_KILL_AT", "after-commit", 1); });
  ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
  const std::string log =
      blockmap_testing::StoreFile((root_ / "other" / "PLANT" / "BASE").string()) + "-wal";
  ASSERT_TRUE(fs::exists(log));
  fs::remove_all(root_ / "ws");
  fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
  const std::string copied =
      blockmap_testing::StoreFile((root_ / "ws" / "PLANT" / "BASE").string()) + "-wal";
  fs::copy_file(log, copied);
  ExpectRefused({{"map", "ws", "--yes"}, {"show", "ws"}, {"delete", "ws", "--all"}},
                {copied, "remove that log"});
  EXPECT_EQ(Run({"show", "other"}).status, 0);
  fs::remove(copied);
  EXPECT_EQ(Blocks("ws"), reference);
}

// A workspace made before ids opens as it is for reading; its first write
// gives it an id, which its databases record from then on.
TEST_F(StoreCliTest, AWorkspaceWithoutAnIdGetsOneOnItsFirstWrite) {
  const nlohmann::json reference = Reference();
  const fs::path file = root_ / "ref" / "workspace.json";
  nlohmann::json j = nlohmann::json::parse(ReadFile(file));
  const std::string id = j.at("id").get<std::string>();
  EXPECT_EQ(id.size(), 32u);
  EXPECT_EQ(StoreMeta(root_ / "ref" / "PLANT" / "BASE", "workspace"), id);
  EXPECT_EQ(StoreMeta(root_ / "ref" / "PLANT" / "BASE", "folder"), "PLANT/BASE");
  EXPECT_EQ(StoreMeta(root_ / "ref" / "cache", "folder"), "cache");
  // As an older build left it: no id anywhere.
  j.erase("id");
  std::ofstream(file) << j.dump(2) << '\n';
  for (const char* dir : {"PLANT/BASE", "cache"}) {
    blockmap_testing::RunSql((root_ / "ref" / dir).string(),
                             "DELETE FROM store_meta WHERE key IN ('workspace', 'folder')");
  }
  // Readers, and a dry run, change nothing of it.
  EXPECT_EQ(Blocks("ref"), reference);
  ASSERT_EQ(Run({"map", "ref", "--dry-run", "--yes"}).status, 0);
  ASSERT_EQ(Run({"explain", "ref", "P-200"}).status, 0);
  EXPECT_FALSE(nlohmann::json::parse(ReadFile(file)).contains("id"));
  ASSERT_EQ(Run({"map", "ref", "--yes"}).status, 0);
  const std::string given = nlohmann::json::parse(ReadFile(file)).value("id", "");
  EXPECT_EQ(given.size(), 32u);
  EXPECT_NE(given, id);
  EXPECT_EQ(StoreMeta(root_ / "ref" / "PLANT" / "BASE", "workspace"), given);
  EXPECT_EQ(StoreMeta(root_ / "ref" / "cache", "workspace"), given);
  EXPECT_EQ(Blocks("ref"), reference);
  // A workspace file that lost its id takes back the one its databases
  // record, instead of refusing them.
  j.erase("id");
  std::ofstream(file) << j.dump(2) << '\n';
  ASSERT_EQ(Run({"map", "ref", "--yes"}).status, 0);
  EXPECT_EQ(nlohmann::json::parse(ReadFile(file)).value("id", ""), given);
  EXPECT_EQ(Blocks("ref"), reference);
}

TEST_F(StoreCliTest, MissingHostDataIsNamedWithHowToInstallIt) {
  Init();
  const fs::path catalogue = root_ / "ws" / "cache" / "MAP_CFG.rmq";
  blockmap_testing::RemoveRecordFileByHand((root_ / "ws" / "cache").string(), "MAP_CFG");
  const RunResult r = Run({"map", "ws"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find(catalogue.string()), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("blockmap load "), std::string::npos) << r.err;
  EXPECT_EQ(MappedBlocks(Blocks("ws")), 0);
}

// A mapping whose components' record file is gone, or host data that
// holds nothing, is refused by name: neither is taken as "nothing there".
TEST_F(StoreCliTest, MissingOrEmptyDataTheMappingNeedsIsRefused) {
  Reference();  // "ref": mapped once
  struct Case {
    const char* what;
    std::string folder, file;
    bool empty;  // emptied rather than removed
  };
  const Case cases[] = {
      {"proj removed", "PLANT/BASE", "proj", false},
      {"proj emptied", "PLANT/BASE", "proj", true},
      {"catalogue emptied", "cache", "MAP_CFG", true},
      {"map emptied", "PLANT/BASE", "map", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "ws");
    fs::copy(root_ / "ref", root_ / "ws", fs::copy_options::recursive);
    const std::string dir = (root_ / "ws" / c.folder).string();
    if (c.empty) {
      blockmap_testing::EmptyRecordFileByHand(dir, c.file);
    } else {
      blockmap_testing::RemoveRecordFileByHand(dir, c.file);
    }
    std::vector<std::vector<std::string>> commands = {{"map", "ws", "--yes"}};
    if (c.file == "proj") commands.push_back({"show", "ws"});
    ExpectRefused(commands, {c.file + ".rmq"});
  }
}

TEST_F(StoreCliTest, ASecondWriterWaitsThenGivesUpWhileReadersGoOn) {
  Init();
  const int fd = open((root_ / "ws").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);  // another writer at work
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{"map", "ws", "--wait", "0.2"},
        std::vector<std::string>{"delete", "ws", "--all", "--wait", "0.2"}}) {
    const RunResult r = Run(args);
    EXPECT_EQ(r.status, 1) << args[0];
    EXPECT_EQ(r.err.rfind("blockmap: waiting for another blockmap on ws\n", 0), 0u) << r.err;
    EXPECT_NE(r.err.find("another blockmap is still writing to workspace 'ws'"), std::string::npos)
        << r.err;
  }
  EXPECT_EQ(Run({"show", "ws"}).status, 0);

  // Once the other writer is done, the waiting one goes on.
  const pid_t holder = fork();
  if (holder == 0) {
    usleep(300 * 1000);
    _exit(0);  // the inherited lock goes with the last descriptor
  }
  close(fd);
  const RunResult waited = Run({"map", "ws", "--wait", "20"});
  waitpid(holder, nullptr, 0);
  EXPECT_EQ(waited.status, 0) << waited.err;
  EXPECT_GT(MappedBlocks(Blocks("ws")), 0);
}

TEST_F(StoreCliTest, InitTakesAnEmptyDirectoryAndClearsWhatAKilledInitLeft) {
  fs::create_directories(root_ / "empty");
  fs::create_directories(root_ / "here");
  EXPECT_EQ(Run({"init", "empty/", "--case", Example("gas_plant.json")}).status, 0);
  const RunResult here =
      Run({"init", ".", "--case", Example("gas_plant.json")}, "", [] { (void)chdir("here"); });
  EXPECT_EQ(here.status, 0) << here.err;
  for (const char* ws : {"empty", "here"}) {
    EXPECT_TRUE(fs::exists(root_ / ws / "workspace.json")) << ws;
    EXPECT_FALSE(fs::exists(root_ / ws / ".blockmap-init")) << ws;
  }

  for (const char* point : {"create-file", "after-commit:3"}) {
    SCOPED_TRACE(point);
    fs::remove_all(root_ / "ws");
    const RunResult killed = Run({"init", "ws", "--case", Example("gas_plant.json")}, "",
                                 [point] { setenv("BLOCKMAP_KILL_AT", point, 1); });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    EXPECT_NE(Run({"map", "ws"}).status, 0);  // not a workspace yet
    const RunResult again = Run({"init", "ws", "--case", Example("gas_plant.json")});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_EQ(Run({"map", "ws"}).status, 0);
  }
}

// After a killed init, a second one clears only what an init makes: with
// anything else in the directory (files and folders put there since, the
// case file itself) it refuses, names them and deletes nothing; what a
// killed init made under another project name goes too.
TEST_F(StoreCliTest, InitAfterAKilledInitKeepsWhatItDidNotMake) {
  const std::string example = Example("gas_plant.json");
  struct Case {
    std::string what;
    std::function<void(const fs::path&)> put;  // puts the user's things into the directory
    std::vector<std::string> args;             // after "init ws"
    std::string named;                         // what the refusal names ("" for none)
  };
  const std::vector<Case> cases = {
      {"a file",
       [](const fs::path& ws) { std::ofstream(ws / "notes.txt") << "mine"; },
       {"--case", example},
       "notes.txt"},
      {"a folder of notes",
       [](const fs::path& ws) {
         fs::create_directories(ws / "notes");
         std::ofstream(ws / "notes" / "a.txt") << "mine";
       },
       {"--case", example},
       "notes"},
      {"the case file",
       [&example](const fs::path& ws) { fs::copy_file(example, ws / "case.json"); },
       {"--case", "ws/case.json"},
       "case.json"},
      {"the case file in the project folder",
       [&example](const fs::path& ws) { fs::copy_file(example, ws / "PLANT" / "case.json"); },
       {"--case", "ws/PLANT/case.json"},
       "PLANT/case.json"},
      {"a link named like the cache",
       [](const fs::path& ws) {
         fs::rename(ws / "cache", ws / "old-cache");
         fs::create_directory_symlink("old-cache", ws / "cache");
       },
       {"--case", example},
       "cache, old-cache"},
      {"nothing, another project",
       [](const fs::path&) {},
       {"--case", example, "--project", "P2"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root_ / "ws");
    // Killed once the cache has its first record file.
    const RunResult killed = Run({"init", "ws", "--case", example}, "",
                                 [] { setenv("BLOCKMAP_KILL_AT", "after-commit:4", 1); });
    ASSERT_EQ(killed.status, 128 + SIGKILL) << killed.err;
    ASSERT_TRUE(fs::is_directory(root_ / "ws" / "PLANT"));
    c.put(root_ / "ws");
    std::vector<std::string> args = {"init", "ws"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const RunResult again = Run(args);
    if (c.named.empty()) {
      ASSERT_EQ(again.status, 0) << again.err;
      EXPECT_FALSE(fs::exists(root_ / "ws" / "PLANT"));
      EXPECT_TRUE(fs::is_directory(root_ / "ws" / "P2"));
      continue;
    }
    EXPECT_EQ(again.status, 1);
    EXPECT_EQ(again.err.find("blockmap: 'ws' holds what an unfinished init left and also " +
                             c.named + ", which init did not make"),
              0u)
        << again.err;
    // Nothing was removed: neither the user's things nor the init's.
    EXPECT_TRUE(fs::exists(root_ / "ws" / ".blockmap-init"));
    EXPECT_TRUE(fs::is_directory(root_ / "ws" / "PLANT" / "BASE"));
    EXPECT_FALSE(fs::is_empty(root_ / "ws" / "cache"));
    for (const std::string& mine : {"notes.txt", "notes/a.txt", "case.json", "PLANT/case.json"}) {
      if (fs::exists(root_ / "ws" / mine)) EXPECT_FALSE(fs::is_empty(root_ / "ws" / mine));
    }
    EXPECT_EQ(fs::exists(root_ / "ws" / "notes" / "a.txt"), c.named == "notes");
  }
}

// An import cut short by an exception once it has begun writing (one is
// injected after its first write to "proc") commits nothing: init stops
// with one line and leaves no workspace; reload leaves every record file as
// it was. Both then work when run again.
TEST_F(StoreCliTest, AnImportCutShortSaysSoInOneLineAndChangesNothing) {
  const auto cut = [] { setenv("BLOCKMAP_THROW_AT", "import-batch:1", 1); };
  const std::string example = Example("gas_plant.json");
  const std::string line =
      "blockmap: " + example + ": fault injected at import-batch; nothing was imported\n";
  const RunResult init = Run({"init", "ws", "--case", example}, "", cut);
  EXPECT_EQ(init.status, 1);
  EXPECT_EQ(init.err, line);
  EXPECT_EQ(init.out, "");
  EXPECT_FALSE(fs::exists(root_ / "ws"));
  Init();
  ASSERT_EQ(Run({"map", "ws"}).status, 0);

  // Every record file of the scenario, dumped.
  auto files = [&] {
    std::map<std::string, std::string> dumps;
    for (const auto& entry : fs::directory_iterator(root_ / "ws" / "PLANT" / "BASE")) {
      const RunResult dump = Run({"dump", entry.path().string(), "--json"});
      dumps[entry.path().filename().string()] = std::to_string(dump.status) + dump.out;
    }
    return dumps;
  };
  const std::map<std::string, std::string> before = files();
  const RunResult reload = Run({"reload", "ws", "--case", example}, "", cut);
  EXPECT_EQ(reload.status, 1);
  EXPECT_EQ(reload.err, line);
  EXPECT_EQ(reload.out, "");
  EXPECT_EQ(files(), before);
  const RunResult again = Run({"reload", "ws", "--case", example});
  EXPECT_EQ(again.status, 0) << again.err;
}

TEST_F(StoreCliTest, ProjectAndScenarioNamesRefuseControlCharacters) {
  for (const char* option : {"--project", "--scenario"}) {
    for (const std::string name : {"A\x01B", "A\x7f", "A\xc2\x85"}) {
      const RunResult r = Run({"init", "ws", "--case", Example("gas_plant.json"), option, name});
      EXPECT_EQ(r.status, 1) << option;
      EXPECT_NE(r.err.find("must not hold control characters"), std::string::npos) << r.err;
      EXPECT_FALSE(fs::exists(root_ / "ws"));
    }
  }
}

}  // namespace
