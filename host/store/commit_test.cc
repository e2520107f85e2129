// Transactions that span several record files: whatever instant the
// process dies, all of a transaction or none of it is there.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "host/record_store.h"
#include "host/records.h"
#include "host/records_json.h"
#include "host/store.h"
#include "file_group.h"
#include "load_registry.h"
#include "store_faults.h"
#include "store_test_util.h"

namespace {

using CommitTest = host_test::StoreTest;

// The files of one mapping batch; "map" does not exist before the batch,
// so the batch also creates a file.
const std::vector<std::string> kBatchFiles = {"proj", "projmap", "map", "dispmap"};

std::string Text(const std::string& type, const char* object) {
  char out[256] = "";
  return _tv_ld_10(type.c_str(), object, "S", out, "") != 0 ? out : "(absent)";
}

// One batch: every file is loaded, gets object NEW, and the loads are
// released in the order taken (the last release commits all of them).
void WriteBatch() {
  for (const std::string& f : kBatchFiles) _tv_ld_32(f.c_str());
  for (const std::string& f : kBatchFiles) _tv_ld_13(f.c_str(), "NEW", "S", "batch");
  for (const std::string& f : kBatchFiles) _tv_ld_34(f.c_str());
}

// Runs `body` in a child with the fault hook set to `point`, and waits for
// it; true when the hook killed it.
bool KilledAt(const std::string& point, const std::function<void()>& body) {
  host::CloseAllRecordFiles();  // no connection may be shared across fork
  const pid_t pid = fork();
  if (pid == 0) {
    host::rf::SetFaultPoint(point);
    body();
    host::CloseAllRecordFiles();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
}

TEST_F(CommitTest, AKillAnywhereInABatchLeavesAllOfItOrNone) {
  struct Case {
    const char* point;
    bool landed;  // whether the batch is there after the kill
  };
  // The commit appends the batch's pages to the write-ahead log, its last
  // frame marking the commit: "wal-write:N" dies before the Nth write to the
  // log. "db-sync" dies in the checkpoint that copies a committed log into
  // the database (when the connection closes).
  const Case cases[] = {
      {"create-file", false}, {"before-commit", false}, {"wal-write:1", false},
      {"wal-write:2", false}, {"wal-write:4", false},   {"after-commit", true},
      {"db-sync:1", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::remove(entry.path(), ec);
    }
    for (const char* f : {"proj", "projmap", "dispmap"}) {
      ASSERT_EQ(_tv_ld_13(f, "OLD", "S", "kept"), 1);
    }
    ASSERT_TRUE(KilledAt(c.point, WriteBatch));

    for (const std::string& f : kBatchFiles) {
      SCOPED_TRACE(f);
      EXPECT_EQ(Text(f, "NEW"), c.landed ? "batch" : "(absent)");
      if (f != "map") EXPECT_EQ(Text(f, "OLD"), "kept");
      std::string error;
      EXPECT_TRUE(host::CheckRecordFile(f, false, &error)) << error;
    }
    // A rerun gives what an uninterrupted run gives.
    host::CloseAllRecordFiles();
    WriteBatch();
    for (const std::string& f : kBatchFiles) EXPECT_EQ(Text(f, "NEW"), "batch") << f;
    EXPECT_TRUE(messages_.empty()) << messages_.front();
    EXPECT_EQ(host::StoreFailure(), "");
  }
}

TEST_F(CommitTest, AWriteToAFileNotLoadedJoinsTheOpenTransaction) {
  auto batch = [] {
    _tv_ld_32("proj");
    _tv_ld_13("proj", "NEW", "S", "batch");
    _tv_ld_13("dispmap", "NEW", "S", "batch");  // "dispmap" is not loaded
    _tv_ld_34("proj");
  };
  ASSERT_TRUE(KilledAt("before-commit", batch));
  EXPECT_EQ(Text("proj", "NEW"), "(absent)");
  EXPECT_EQ(Text("dispmap", "NEW"), "(absent)");
  ASSERT_FALSE(KilledAt("", batch));
  EXPECT_EQ(Text("proj", "NEW"), "batch");
  EXPECT_EQ(Text("dispmap", "NEW"), "batch");
}

TEST_F(CommitTest, DamageMetByAReadIsAFailureNotAnAbsence) {
  const std::string text(400, 't');
  _tv_ld_32("proj");
  for (int i = 0; i < 200; ++i) {
    _tv_ld_13("proj", ("O" + std::to_string(i)).c_str(), "S", text.c_str());
  }
  ASSERT_EQ(_tv_ld_34("proj"), 1);
  host::CloseAllRecordFiles();
  // Garbles every other page of "proj"'s tables past their first pages: the
  // store's header and schema still read, the objects deep in them do not.
  std::vector<sqlite3_int64> pages;
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path("records.db").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT pageno FROM dbstat WHERE name IN (SELECT 'p' || id || "
                                 "'_slots' FROM parts WHERE name = 'proj') ORDER BY pageno",
                                 -1, &s, nullptr),
              SQLITE_OK);
    while (sqlite3_step(s) == SQLITE_ROW) pages.push_back(sqlite3_column_int64(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
  }
  ASSERT_GT(pages.size(), 8u);
  {
    std::fstream f(Path("records.db"), std::ios::in | std::ios::out | std::ios::binary);
    for (std::size_t i = 2; i < pages.size(); i += 2) {
      f.seekp(static_cast<std::streamoff>((pages[i] - 1) * 4096));
      f << std::string(4096, '\x5a');
    }
  }
  _tv_ld_32("projmap");
  _tv_ld_13("projmap", "NEW", "S", "written beside the damaged read");
  int found = 0;
  for (int i = 0; i < 200; ++i) found += Text("proj", ("O" + std::to_string(i)).c_str()) == text;
  EXPECT_LT(found, 200);
  EXPECT_NE(host::StoreFailure().find("proj.rmq"), std::string::npos) << host::StoreFailure();
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_.front().find("proj.rmq"), std::string::npos) << messages_.front();
  EXPECT_EQ(_tv_ld_34("projmap"), 0);  // the transaction failed with the read
  EXPECT_EQ(Text("projmap", "NEW"), "(absent)");
}

TEST_F(CommitTest, AFailedWriteFailsTheWholeBatchAndIsReported) {
  ASSERT_EQ(_tv_ld_13("projmap", "OLD", "S", "kept"), 1);
  host::CloseAllRecordFiles();
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    // A file-size limit stands in for a full disk (it stops root too).
    signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{256 << 10, 256 << 10};
    setrlimit(RLIMIT_FSIZE, &limit);
    const std::string big(1 << 20, 'x');
    int code = 0;
    _tv_ld_32("projmap");
    _tv_ld_32("proj");
    if (_tv_ld_13("projmap", "NEW", "S", "small") != 1) code |= 1;
    _tv_ld_13("proj", "NEW", "S", big.c_str());  // fails here or at the commit
    if (_tv_ld_34("proj") != 1) code |= 2;       // not the last release: nothing to say yet
    if (_tv_ld_34("projmap") != 0) code |= 4;    // the commit fails
    const std::string failure = host::StoreFailure();
    if (failure.find("proj.rmq") == std::string::npos) code |= 8;
    _exit(code);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  // Bit 2: the big write may already fail at the write, failing the batch
  // before the first release.
  EXPECT_EQ(WEXITSTATUS(status) & ~2, 0);
  EXPECT_EQ(Text("projmap", "NEW"), "(absent)");
  EXPECT_EQ(Text("projmap", "OLD"), "kept");
  EXPECT_EQ(Text("proj", "NEW"), "(absent)");
}

TEST_F(CommitTest, AFileRemovedInsideATransactionGoesWithItsCommit) {
  ASSERT_EQ(_tv_ld_13("MAPPREVW", "ROW", "S", "preview"), 1);
  _tv_ld_32("proj");
  ASSERT_EQ(_tv_ld_13("proj", "C", "S", "component"), 1);
  EXPECT_EQ(CtvODB(0, "MAPPREVW").Delete(), 1);
  EXPECT_EQ(_tv_ld_27("MAPPREVW", "ROW"), 0);
  EXPECT_FALSE(FileExists("MAPPREVW.rmq"));
  EXPECT_TRUE(host::CheckRecordFile("MAPPREVW", true, nullptr));  // on disk until the commit
  ASSERT_EQ(_tv_ld_34("proj"), 1);
  EXPECT_FALSE(host::CheckRecordFile("MAPPREVW", true, nullptr));
  EXPECT_EQ(Text("proj", "C"), "component");

  // Closing everything commits the open transaction the same way.
  _tv_ld_32("proj");
  ASSERT_EQ(_tv_ld_13("MAPPREVW", "ROW", "S", "again"), 1);
  EXPECT_EQ(CtvODB(0, "MAPPREVW").Delete(), 1);
  host::CloseAllRecordFiles();
  EXPECT_FALSE(FileExists("MAPPREVW.rmq"));
  // A removal that is rolled back leaves the file as it was.
  ASSERT_EQ(_tv_ld_13("MAPPREVW", "ROW", "S", "kept"), 1);
  ASSERT_TRUE(KilledAt("before-commit", [] {
    _tv_ld_32("proj");
    _tv_ld_13("proj", "C2", "S", "component");
    CtvODB(0, "MAPPREVW").Delete();
    _tv_ld_34("proj");
  }));
  EXPECT_EQ(Text("MAPPREVW", "ROW"), "kept");
  EXPECT_EQ(Text("proj", "C2"), "(absent)");
}

// The folder's database removed or replaced by another under an open
// transaction (a user's clean-up, a restore): the commit fails and says so,
// and nothing of the transaction lands in either database.
TEST_F(CommitTest, ADatabaseRemovedOrReplacedUnderATransactionFailsItsCommit) {
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced ? "replaced" : "removed");
    host::CloseAllRecordFiles();
    host::ClearStoreFailure();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::remove(entry.path(), ec);
    }
    ASSERT_EQ(_tv_ld_13("proj", "OLD", "S", "kept"), 1);
    host::CloseAllRecordFiles();
    std::filesystem::copy_file(Path("records.db"), Path("copy.db"));
    ASSERT_EQ(_tv_ld_32("proj"), 1);
    ASSERT_EQ(_tv_ld_13("proj", "NEW", "S", "batch"), 1);
    std::filesystem::rename(Path("records.db"), Path("moved.db"));
    if (replaced) std::filesystem::rename(Path("copy.db"), Path("records.db"));
    EXPECT_EQ(_tv_ld_34("proj"), 0);
    EXPECT_NE(host::StoreFailure().find("was removed or replaced"), std::string::npos)
        << host::StoreFailure();
    host::CloseAllRecordFiles();
    EXPECT_EQ(Text("proj", "NEW"), "(absent)");
    EXPECT_EQ(Text("proj", "OLD"), replaced ? "kept" : "(absent)");
  }
  host::ClearStoreFailure();
  messages_.clear();
}

TEST_F(CommitTest, AnInterruptedCreationIsCompletedNotRefused) {
  // What a creation killed after SQLite wrote the header leaves: of a record
  // file of the older layout, and of the folder's database.
  for (const char* file : {"vrxproc.rmq", "records.db"}) {
    SCOPED_TRACE(file);
    host::CloseAllRecordFiles();
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(dir_)) {
      std::filesystem::remove(entry.path(), ec);
    }
    messages_.clear();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(Path(file).c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    ASSERT_GT(std::filesystem::file_size(Path(file)), 0u);

    EXPECT_EQ(_tv_ld_27("vrxproc", "B"), 0);
    ASSERT_EQ(_tv_ld_13("vrxproc", "B", "S", "v"), 1);
    host::CloseAllRecordFiles();
    EXPECT_EQ(Text("vrxproc", "B"), "v");
    std::string error;
    EXPECT_TRUE(host::CheckRecordFile("vrxproc", true, &error)) << error;
    for (const std::string& m : messages_) EXPECT_EQ(m.rfind("Converted 1 record file", 0), 0u) << m;
  }
}

}  // namespace

// The folder's database keeps a write-ahead log with synchronous=NORMAL
// (docs/record-files.md), and every record file of a batch is a part of it.
TEST_F(CommitTest, TheRecordFilesOfAFolderArePartsOfOneDatabaseWithAWriteAheadLog) {
  WriteBatch();
  host::rf::FileGroup* group = host::rf::Registry::Get().FindGroup(Path("proj"));
  ASSERT_NE(group, nullptr);
  ASSERT_EQ(group->Files().size(), kBatchFiles.size());
  auto pragma = [&](const char* sql) {
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(group->db(), sql, -1, &s, nullptr), SQLITE_OK);
    EXPECT_EQ(sqlite3_step(s), SQLITE_ROW);
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    std::string value = text != nullptr ? text : "";
    sqlite3_finalize(s);
    return value;
  };
  EXPECT_EQ(pragma("PRAGMA journal_mode"), "wal");
  EXPECT_EQ(pragma("PRAGMA synchronous"), "1");  // NORMAL
  EXPECT_EQ(group->store_path(), Path("records.db"));
  for (const std::string& f : kBatchFiles) EXPECT_FALSE(std::filesystem::exists(Path(f + ".rmq")));
}
