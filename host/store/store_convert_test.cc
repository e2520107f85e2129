// Folders of the older layout (one SQLite database per record file) are
// converted into one database the first time they are opened, all of it
// or nothing; and a folder's database rolls an interrupted commit back
// wherever the folder has been moved or copied.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "host/record_store.h"
#include "host/records.h"
#include "host/records_json.h"
#include "record_check.h"
#include "store_faults.h"
#include "store_test_util.h"

namespace fs = std::filesystem;

namespace {

using ConvertTest = host_test::StoreTest;

std::string Text(const std::string& type, const char* object) {
  char out[256] = "";
  return _tv_ld_10(type.c_str(), object, "S", out, "") != 0 ? out : "(absent)";
}

// Runs `body` in a child with the fault hook set to `point`; true when the
// hook killed it.
bool KilledAt(const std::string& point, const std::function<void()>& body) {
  host::CloseAllRecordFiles();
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

void Sql(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  char* error = nullptr;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK)
      << (error != nullptr ? error : "");
  sqlite3_free(error);
  sqlite3_close(db);
}

// A record file of the older layout with object `object` whose slot "S"
// holds `value`, kept with a write-ahead log when `wal`.
void WriteOldFile(const std::string& path, const std::string& object, const std::string& value,
                  bool wal) {
  Sql(path, std::string(wal ? "PRAGMA journal_mode=WAL;" : "") +
                "CREATE TABLE meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
                "CREATE TABLE objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
                " attribute TEXT NOT NULL DEFAULT '');"
                "CREATE UNIQUE INDEX objects_by_name ON objects(name);"
                "CREATE TABLE slots(object_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
                " seq INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',"
                " number REAL NOT NULL DEFAULT 0, units TEXT NOT NULL DEFAULT '',"
                " PRIMARY KEY(object_id, name)) WITHOUT ROWID;"
                "CREATE INDEX slots_in_order ON slots(object_id, seq);"
                "INSERT INTO meta VALUES ('format', 'blockmap-record-file'), ('version', '1');"
                "INSERT INTO objects VALUES (7, '" + object + "', '');"
                "INSERT INTO slots VALUES (7, 'S', 1, 0, '" + value + "', 0, '');");
}

// The older layout: three record files, one of them kept with a
// write-ahead log, and two names that differ only in letter case.
void WriteOldFolder(const std::string& dir) {
  WriteOldFile(dir + "/proj.rmq", "P-1", "pump", false);
  WriteOldFile(dir + "/projmap.rmq", "Mapped Names", "P-1", true);
  WriteOldFile(dir + "/MAPPREVW.rmq", "ROW", "upper", false);
  WriteOldFile(dir + "/mapprevw.rmq", "ROW", "lower", false);
}

void ExpectConverted(const std::string& dir) {
  EXPECT_EQ(Text("proj", "P-1"), "pump");
  EXPECT_EQ(Text("projmap", "Mapped Names"), "P-1");
  EXPECT_EQ(Text("MAPPREVW", "ROW"), "upper");
  EXPECT_EQ(Text("mapprevw", "ROW"), "lower");
  for (const char* type : {"proj", "projmap", "MAPPREVW", "mapprevw"}) {
    std::string error;
    EXPECT_TRUE(host::CheckRecordFile(type, true, &error)) << error;
  }
  host::CloseAllRecordFiles();
  for (const auto& entry : fs::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_TRUE(name == "records.db") << name << " left";
  }
}

TEST_F(ConvertTest, AnOldFolderIsConvertedOnceAndSaysSo) {
  WriteOldFolder(dir_);
  ASSERT_EQ(_tv_ld_13("proj", "P-2", "S", "new"), 1);  // the first use converts
  EXPECT_EQ(Text("proj", "P-2"), "new");
  ExpectConverted(dir_);
  ASSERT_EQ(messages_.size(), 1u);
  EXPECT_EQ(messages_[0].rfind("Converted 4 record files of " + dir_, 0), 0u) << messages_[0];
  // Dumped as before, and later opens say nothing more.
  std::string json, error;
  ASSERT_TRUE(host::DumpRecordsJson("projmap", &json, &error)) << error;
  EXPECT_NE(json.find("Mapped Names"), std::string::npos) << json;
  EXPECT_EQ(messages_.size(), 1u);
}

TEST_F(ConvertTest, ADumpOfAnOldFolderReadsItWithoutConverting) {
  WriteOldFolder(dir_);
  std::string json, error;
  ASSERT_TRUE(host::DumpRecordsJson("proj", &json, &error)) << error;
  EXPECT_NE(json.find("pump"), std::string::npos) << json;
  EXPECT_TRUE(host::CheckRecordFile("projmap", true, &error)) << error;
  EXPECT_FALSE(fs::exists(Path("records.db")));
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ConvertTest, AKillAnywhereInAConversionLeavesTheOldFilesOrTheWholeDatabase) {
  struct Case {
    const char* point;
    bool converted;  // whether the database has taken the old files' place
  };
  const Case cases[] = {
      {"convert-file:1", false}, {"convert-file:3", false}, {"convert-rename", false},
      {"convert-remove:1", true}, {"convert-remove:3", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.point);
    host::CloseAllRecordFiles();
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path(), ec);
    WriteOldFolder(dir_);
    ASSERT_TRUE(KilledAt(c.point, [] { _tv_ld_27("proj", "P-1"); }));
    EXPECT_EQ(fs::exists(Path("records.db")), c.converted);
    if (!c.converted) {
      // The old files are the ones in use, untouched.
      std::string json, error;
      ASSERT_TRUE(host::DumpRecordsJson("proj", &json, &error)) << error;
      EXPECT_NE(json.find("pump"), std::string::npos);
    }
    // The next open finishes the work: everything there once.
    ExpectConverted(dir_);
  }
}

TEST_F(ConvertTest, AnOldFileThatIsNotARecordFileStaysAndIsRefused) {
  WriteOldFile(Path("proj.rmq"), "P-1", "pump", false);
  WriteBytes(Path("projmap.rmq"), "not a record file");
  EXPECT_EQ(Text("proj", "P-1"), "pump");
  EXPECT_EQ(_tv_ld_13("projmap", "NEW", "S", "v"), 0);  // never shadowed by a new part
  EXPECT_EQ(Text("projmap", "NEW"), "(absent)");
  host::CloseAllRecordFiles();
  EXPECT_EQ(ReadBytes(Path("projmap.rmq")), "not a record file");
  EXPECT_FALSE(fs::exists(Path("proj.rmq")));
  ASSERT_FALSE(messages_.empty());
  EXPECT_NE(messages_[0].find("Left unconverted: projmap.rmq"), std::string::npos) << messages_[0];
}

// A store as the earlier build of the one-database layout made it (format
// version 1, an index giving each object's next slot place): part "proj"
// with object OBJ whose slots B, A, C were placed in that order.
void WriteVersion1Store(const std::string& path) {
  Sql(path,
      "PRAGMA journal_mode=WAL;"
      "CREATE TABLE store_meta(key TEXT PRIMARY KEY, value TEXT NOT NULL) WITHOUT ROWID;"
      "CREATE TABLE parts(id INTEGER PRIMARY KEY, name TEXT NOT NULL UNIQUE);"
      "INSERT INTO store_meta VALUES ('format', 'blockmap-record-store'), ('version', '1'),"
      " ('id', '0123456789abcdef0123456789abcdef');"
      "INSERT INTO parts VALUES (3, 'proj');"
      "CREATE TABLE p3_objects(id INTEGER PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE,"
      " attribute TEXT NOT NULL DEFAULT '');"
      "CREATE UNIQUE INDEX p3_objects_by_name ON p3_objects(name);"
      "CREATE TABLE p3_slots(object_id INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE,"
      " seq INTEGER NOT NULL, kind INTEGER NOT NULL, text TEXT NOT NULL DEFAULT '',"
      " number REAL NOT NULL DEFAULT 0, units TEXT NOT NULL DEFAULT '',"
      " PRIMARY KEY(object_id, name)) WITHOUT ROWID;"
      "CREATE INDEX p3_slots_in_order ON p3_slots(object_id, seq);"
      "INSERT INTO p3_objects VALUES (1, 'OBJ', '');"
      "INSERT INTO p3_slots VALUES (1, 'B', 1, 0, 'b', 0, ''), (1, 'A', 2, 0, 'a', 0, ''),"
      " (1, 'C', 5, 0, 'c', 0, '');");
}

// The first text column of every row of `sql` in the database at `path`.
std::vector<std::string> Rows(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  std::vector<std::string> out;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        out.emplace_back(text != nullptr ? text : "");
      }
    }
    sqlite3_finalize(s);
  }
  sqlite3_close(db);
  return out;
}

std::string SlotNames(const char* type, const char* object) {
  char out[256] = "";
  return _tv_ld_6(type, object, out, sizeof out) != 0 ? out : "(absent)";
}

// The check leaves a store of version 1 as it is; the first connection that
// can write it converts it in one transaction (a kill before the commit
// leaves it as it was), and slots keep their order, a new one going last.
TEST_F(ConvertTest, AStoreOfTheFirstVersionIsConvertedByItsFirstWriter) {
  const std::string db = Path("records.db");
  WriteVersion1Store(db);
  const std::string version = "SELECT value FROM store_meta WHERE key = 'version'";
  std::string error;
  EXPECT_TRUE(host::CheckRecordFile("proj", true, &error)) << error;
  EXPECT_EQ(Rows(db, version), std::vector<std::string>{"1"});

  ASSERT_TRUE(KilledAt("before-commit:1", [] { _tv_ld_13("proj", "OBJ", "D", "d"); }));
  EXPECT_EQ(Rows(db, version), std::vector<std::string>{"1"});

  EXPECT_EQ(SlotNames("proj", "OBJ"), "B\nA\nC");  // an open converts
  EXPECT_EQ(Rows(db, version), std::vector<std::string>{"2"});
  EXPECT_TRUE(Rows(db, "SELECT name FROM sqlite_schema WHERE name = 'p3_slots_in_order'").empty());
  ASSERT_EQ(_tv_ld_13("proj", "OBJ", "D", "d"), 1);
  ASSERT_EQ(_tv_ld_13("proj", "OBJ", "A", "a2"), 1);  // replaced in its place
  ASSERT_EQ(_tv_ld_13("proj", "NEW", "E", "e"), 1);
  EXPECT_EQ(SlotNames("proj", "OBJ"), "B\nA\nC\nD");
  EXPECT_TRUE(host::CheckRecordFile("proj", true, &error)) << error;
  host::CloseAllRecordFiles();
  EXPECT_EQ(SlotNames("proj", "OBJ"), "B\nA\nC\nD");
  EXPECT_EQ(Text("proj", "NEW"), "(absent)");  // slot E, not S
  EXPECT_TRUE(messages_.empty()) << messages_[0];
}

// A kill inside a commit, then the folder moved or copied (a backup, a
// synced folder): the commit is all there or not at all in the new place.
TEST_F(ConvertTest, AnInterruptedCommitIsRolledBackWhereverTheFolderGoes) {
  struct Case {
    const char* point;
    bool landed;
  };
  const Case cases[] = {{"wal-write:2", false}, {"wal-write:6", false}, {"after-commit", true}};
  for (const Case& c : cases) {
    for (const bool copy : {false, true}) {
      SCOPED_TRACE(std::string(c.point) + (copy ? ", copied" : ", moved"));
      host::CloseAllRecordFiles();
      host::SetStoreDirectory(dir_);
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(dir_)) fs::remove_all(entry.path(), ec);
      const std::string folder = dir_ + "/scenario";
      fs::create_directories(folder);
      host::SetStoreDirectory(folder);
      for (const char* f : {"proj", "projmap"}) ASSERT_EQ(_tv_ld_13(f, "OLD", "S", "kept"), 1);
      ASSERT_TRUE(KilledAt(c.point, [] {
        for (const char* f : {"proj", "projmap", "map"}) _tv_ld_32(f);
        for (const char* f : {"proj", "projmap", "map"}) _tv_ld_13(f, "NEW", "S", "batch");
        for (const char* f : {"proj", "projmap", "map"}) _tv_ld_34(f);
      }));
      const std::string moved = dir_ + "/elsewhere";
      if (copy) {
        fs::copy(folder, moved, fs::copy_options::recursive);
      } else {
        fs::rename(folder, moved);
      }
      host::SetStoreDirectory(moved);
      for (const char* f : {"proj", "projmap", "map"}) {
        SCOPED_TRACE(f);
        EXPECT_EQ(Text(f, "NEW"), c.landed ? "batch" : "(absent)");
        if (std::string(f) != "map") EXPECT_EQ(Text(f, "OLD"), "kept");
        std::string error;
        EXPECT_TRUE(host::CheckRecordFile(f, false, &error)) << error;
      }
      EXPECT_EQ(host::StoreFailure(), "");
    }
  }
}

// Two folders' record files are two databases: a batch over both commits
// each folder's part in its own, and nothing of one is in the other.
TEST_F(ConvertTest, TwoFoldersDatabasesNeverMix) {
  fs::create_directories(Path("a"));
  fs::create_directories(Path("b"));
  const std::string a = Path("a/proj"), b = Path("b/proj");
  _tv_ld_32(a.c_str());
  _tv_ld_32(b.c_str());
  ASSERT_EQ(_tv_ld_13(a.c_str(), "IN-A", "S", "a"), 1);
  ASSERT_EQ(_tv_ld_13(b.c_str(), "IN-B", "S", "b"), 1);
  ASSERT_EQ(_tv_ld_34(b.c_str()), 1);
  ASSERT_EQ(_tv_ld_34(a.c_str()), 1);
  host::CloseAllRecordFiles();
  EXPECT_EQ(Text(a, "IN-A"), "a");
  EXPECT_EQ(Text(a, "IN-B"), "(absent)");
  EXPECT_EQ(Text(b, "IN-B"), "b");
  EXPECT_EQ(Text(b, "IN-A"), "(absent)");
  EXPECT_TRUE(fs::exists(Path("a/records.db")));
  EXPECT_TRUE(fs::exists(Path("b/records.db")));
}

// Whether another process would find the file locked by this one (SQLite's
// lock bytes): asked from a child, since a descriptor this process closes
// would drop its own locks.
bool LockedByThisProcess(const std::string& path) {
  const pid_t pid = fork();
  if (pid == 0) {
    const int fd = ::open(path.c_str(), O_RDWR);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0x40000000;  // SQLite's lock bytes
    lock.l_len = 512;
    _exit(fd >= 0 && ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK ? 0 : 1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Looking at an old file (its header, the address it is read by) while this
// process reads it in a transaction keeps the transaction's lock: another
// process still cannot write the file under it.
TEST_F(ConvertTest, LookingAtAnOldFileKeepsTheLocksThisProcessHoldsOnIt) {
  const std::string path = Path("proj.rmq");
  WriteOldFile(path, "A", "1", false);
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db, "BEGIN; SELECT count(*) FROM objects", nullptr, nullptr, nullptr),
            SQLITE_OK);
  ASSERT_TRUE(LockedByThisProcess(path));
  std::string why;
  EXPECT_EQ(host::rf::LegacyInspect(path, &why), host::rf::FileStatus::kRecordFile) << why;
  EXPECT_NE(host::rf::LegacyReadOnlyUri(path).find("mode=ro"), std::string::npos);
  EXPECT_TRUE(LockedByThisProcess(path));
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

}  // namespace
