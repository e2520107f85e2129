// The log beside a folder's database: its own log, left by a kill, is
// replayed; another database's log, copied beside it, is refused before
// SQLite reads it, and neither file changes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "host/record_store.h"
#include "host/records.h"
#include "store_faults.h"
#include "store_log.h"
#include "store_test_util.h"

namespace {

namespace fs = std::filesystem;

class StoreLogTest : public host_test::StoreTest {
 protected:
  void SetUp() override {
    host_test::StoreTest::SetUp();
    for (const char* folder : {"a", "b", "c"}) fs::create_directory(Path(folder));
  }

  std::string Proj(const std::string& folder) const { return Path(folder) + "/proj"; }
  std::string Store(const std::string& folder) const { return Path(folder) + "/records.db"; }

  std::string Text(const std::string& folder, const char* object) {
    char out[4096] = "";
    return _tv_ld_10(Proj(folder).c_str(), object, "S", out, "") != 0 ? out : "(absent)";
  }
  void Write(const std::string& folder, const char* object, const char* value) {
    ASSERT_EQ(_tv_ld_13(Proj(folder).c_str(), object, "S", value), 1);
  }

  // Runs `body` in a child killed at the store's fault point `point`,
  // which leaves the folder's log as a crash leaves it.
  void Killed(const std::string& folder, const char* point, const std::function<void()>& body) {
    host::CloseAllRecordFiles();  // no connection may be shared across fork
    const pid_t pid = fork();
    if (pid == 0) {
      host::rf::SetFaultPoint(point);
      body();
      _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << point;
    ASSERT_TRUE(fs::exists(Store(folder) + "-wal"));
  }
  void Commit(const std::string& folder, const char* object, const char* value) {
    _tv_ld_32(Proj(folder).c_str());
    _tv_ld_13(Proj(folder).c_str(), object, "S", value);
    _tv_ld_34(Proj(folder).c_str());
  }
  void KilledWriting(const std::string& folder, const char* object, const char* value) {
    Killed(folder, "after-commit", [&] { Commit(folder, object, value); });
  }
  // Copies every page of the folder's log into its database, by another
  // connection, so that the store's next commit begins the log anew.
  void Checkpoint(const std::string& folder) {
    sqlite3* db = nullptr;
    sqlite3_open(Store(folder).c_str(), &db);
    sqlite3_exec(db, "PRAGMA wal_checkpoint(FULL)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }

  // The pages the frames of the folder's log hold (a log of 4 KiB pages).
  std::multiset<long> LogPages(const std::string& folder) {
    const std::string log = ReadBytes(Store(folder) + "-wal");
    std::multiset<long> pages;
    for (std::size_t at = 32; at + 24 + 4096 <= log.size(); at += 24 + 4096) {
      const auto* p = reinterpret_cast<const unsigned char*>(log.data() + at);
      pages.insert((long{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
    }
    return pages;
  }

  std::map<std::string, std::string> Files(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::directory_iterator(Path(folder))) {
      files[entry.path().filename().string()] = ReadBytes(entry.path().string());
    }
    return files;
  }

  // Folder "a" and "b", each its own database with its first object, "a"'s
  // left by a kill with a committed log that writes the header page.
  void TwoFolders() {
    Write("a", "FIRST", "a1");
    Write("b", "FIRST", "b1");
    host::CloseAllRecordFiles();
    KilledWriting("a", "GROWN", std::string(3000, 'g').c_str());
  }
};

// Logs a database replays: its own, wherever its folder is, torn or not,
// with or without a copy of the header page.
TEST_F(StoreLogTest, ItsOwnLogIsReplayedAfterAKill) {
  struct Case {
    const char* what;
    std::function<void()> make;  // leaves folder "b" to be read
    std::map<const char*, const char*> expected;
  };
  const Case cases[] = {
      {"a commit that wrote the header page",
       [&] {
         KilledWriting("b", "NEW", std::string(3000, 'n').c_str());
         EXPECT_EQ(LogPages("b").count(1), 1u);
       },
       {{"FIRST", "b1"}, {"NEW", "nnn"}}},
      {"a commit that changed one page in place (no header page in the log)",
       [&] {
         KilledWriting("b", "FIRST", "b9");
         EXPECT_EQ(LogPages("b").count(1), 0u);
       },
       {{"FIRST", "b9"}}},
      {"a commit torn by the kill (its last frame cut short)",
       [&] {
         KilledWriting("b", "NEW", "b2");
         fs::resize_file(Store("b") + "-wal", fs::file_size(Store("b") + "-wal") - 100);
       },
       {{"FIRST", "b1"}, {"NEW", "(absent)"}}},
      {"a kill as the log begins again, before its new header is written",
       [&] {
         Killed("b", "log-tie:2", [&] {  // the first begins the log
           Commit("b", "NEW", "b2");
           Checkpoint("b");
           Commit("b", "MORE", "b3");
         });
       },
       {{"FIRST", "b1"}, {"NEW", "b2"}, {"MORE", "(absent)"}}},
      {"a copy of the folder made after the kill (the same store)",
       [&] {
         KilledWriting("c", "NEW", "c2");
         fs::remove_all(Path("b"));
         fs::copy(Path("c"), Path("b"));
       },
       {{"FIRST", "c1"}, {"NEW", "c2"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::CloseAllRecordFiles();
    for (const char* folder : {"b", "c"}) {
      fs::remove_all(Path(folder));
      fs::create_directory(Path(folder));
    }
    Write("b", "FIRST", "b1");
    Write("c", "FIRST", "c1");
    host::CloseAllRecordFiles();
    c.make();
    for (const auto& [object, value] : c.expected) {
      EXPECT_EQ(Text("b", object).substr(0, std::strlen(value)), value) << object;
    }
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(host::StoreFailure(), "");
  }
}

// Another database's log beside this one is refused by reads, writes and
// the check alike, naming the log; the database and the log stay as they
// were, and with the log taken away the database reads as it was.
TEST_F(StoreLogTest, AnotherDatabasesLogIsRefusedAndNothingChanges) {
  struct Case {
    const char* what;
    std::function<void()> place;  // puts a foreign log beside "b"'s database
    const char* says;
  };
  const Case cases[] = {
      {"another folder's log beside a database closed cleanly",
       [&] { fs::copy_file(Store("a") + "-wal", Store("b") + "-wal"); }, "store tag"},
      {"another folder's log in place of its own, both left by kills",
       [&] {
         KilledWriting("b", "NEW", "b2");
         fs::copy_file(Store("a") + "-wal", Store("b") + "-wal",
                       fs::copy_options::overwrite_existing);
       },
       "store tag"},
      {"another folder's log without a header page, in place of its own",
       [&] {
         EXPECT_EQ(Text("a", "GROWN").size(), 3000u);
         host::CloseAllRecordFiles();
         KilledWriting("a", "FIRST", "a9");  // a change in place
         ASSERT_EQ(LogPages("a").count(1), 0u);
         KilledWriting("b", "NEW", "b2");
         fs::copy_file(Store("a") + "-wal", Store("b") + "-wal",
                       fs::copy_options::overwrite_existing);
       },
       "not the log this database last wrote"},
      {"an older log of its own in place of the newer",
       [&] {
         KilledWriting("b", "NEW", "b2");
         fs::copy_file(Store("b") + "-wal", Path("c/older-wal"));
         EXPECT_EQ(Text("b", "NEW"), "b2");
         host::CloseAllRecordFiles();
         KilledWriting("b", "MORE", "b3");
         fs::copy_file(Path("c/older-wal"), Store("b") + "-wal",
                       fs::copy_options::overwrite_existing);
       },
       "not the log this database last wrote"},
      {"the log of a database of another page size",
       [&] {
         sqlite3* db = nullptr;
         ASSERT_EQ(sqlite3_open(Path("c/other.db").c_str(), &db), SQLITE_OK);
         ASSERT_EQ(sqlite3_exec(db,
                                "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; "
                                "PRAGMA wal_autocheckpoint=0; CREATE TABLE t(x); "
                                "INSERT INTO t VALUES (1)",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         fs::copy_file(Path("c/other.db-wal"), Store("b") + "-wal");  // while it is open: hot
         sqlite3_close(db);
       },
       "pages of 1024 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host::CloseAllRecordFiles();
    for (const char* folder : {"a", "b", "c"}) {
      fs::remove_all(Path(folder));
      fs::create_directory(Path(folder));
    }
    TwoFolders();
    c.place();
    const auto before = Files("b");
    messages_.clear();

    EXPECT_EQ(Text("b", "FIRST"), "(absent)");
    EXPECT_EQ(_tv_ld_13(Proj("b").c_str(), "X", "S", "x"), 0);
    std::string error;
    EXPECT_FALSE(host::CheckRecordFile(Proj("b"), true, &error));
    // (The host's message function hears of a database once per process.)
    for (const std::string& text : {error, messages_.empty() ? error : messages_.front()}) {
      EXPECT_NE(text.find(Store("b") + "-wal"), std::string::npos) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
      EXPECT_NE(text.find("remove that log"), std::string::npos) << text;
    }
    host::CloseAllRecordFiles();
    EXPECT_EQ(Files("b"), before);
    EXPECT_EQ(Text("a", "GROWN"), std::string(3000, 'g'));  // "a" replays its own

    host::CloseAllRecordFiles();
    fs::remove(Store("b") + "-wal");
    fs::remove(Store("b") + "-shm");
    EXPECT_EQ(Text("b", "FIRST"), "b1");
  }
}

// A store made before tags has none in its header, and its log is not
// checked; its first writable open gives it its tag, from its id.
TEST_F(StoreLogTest, AStoreWithoutATagGetsItsOwnAtItsFirstWritableOpen) {
  Write("b", "FIRST", "b1");
  host::CloseAllRecordFiles();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(Store("b").c_str(), &db), SQLITE_OK);
  auto value = [&db](const char* sql) {
    sqlite3_stmt* s = nullptr;
    std::string out;
    if (sqlite3_prepare_v2(db, sql, -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW) {
      out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    }
    sqlite3_finalize(s);
    return out;
  };
  const std::string tag = value("PRAGMA application_id");
  EXPECT_EQ(tag, std::to_string(static_cast<std::int32_t>(
                     host::rf::LogTagOf(value("SELECT value FROM store_meta WHERE key = 'id'")))));
  ASSERT_EQ(sqlite3_exec(db, "PRAGMA application_id = 0", nullptr, nullptr, nullptr), SQLITE_OK);
  sqlite3_close(db);

  KilledWriting("b", "NEW", "b2");  // opened and tagged again before it wrote
  EXPECT_EQ(Text("b", "NEW"), "b2");
  host::CloseAllRecordFiles();
  ASSERT_EQ(sqlite3_open(Store("b").c_str(), &db), SQLITE_OK);
  EXPECT_EQ(value("PRAGMA application_id"), tag);
  sqlite3_close(db);
}

}  // namespace
