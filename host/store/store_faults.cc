/*
 * Counts how often a named point is reached and, at the chosen count, kills, stops or throws. One
 * process-wide setting, read from the environment at first use or replaced by SetFaultPoint, holds
 * the point and its count. C++ code reaches points by calling FaultPoint directly; SQLite's log
 * writes and database syncs reach it through a VFS shim whose files forward each call to the real
 * file. InstallFaultHook registers that shim only if the setting already names one of those two
 * points, so the setting must come before it, and both before the connection is opened.
 */
#include "store_faults.h"

#include <signal.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "wal_writes.h"

namespace host::rf {

namespace {

struct FaultSetting {
  // Empty when no fault is armed; FaultPoint then returns at once.
  std::string point;
  long count = 1;  // kill when the point is reached this many times
  long seen = 0;
  FaultAction action = FaultAction::kKill;
};

// "convert-file:3" becomes point "convert-file" with count 3. Without a colon the count stays 1,
// and a count that is zero, negative or not a number is raised to 1. Null gives a setting that
// matches nothing.
FaultSetting Parse(const char* text, FaultAction action) {
  FaultSetting s;
  s.action = action;
  if (text == nullptr) return s;
  s.point = text;
  const std::size_t colon = s.point.find(':');
  if (colon != std::string::npos) {
    s.count = std::max(1L, std::strtol(s.point.c_str() + colon + 1, nullptr, 10));
    s.point.erase(colon);
  }
  return s;
}

// The environment is read once, at the first call, so later changes to it have no effect. Kill
// takes precedence over stop, and stop over throw.
FaultSetting& Setting() {
  static FaultSetting setting =
      std::getenv("BLOCKMAP_KILL_AT") != nullptr
          ? Parse(std::getenv("BLOCKMAP_KILL_AT"), FaultAction::kKill)
      : std::getenv("BLOCKMAP_STOP_AT") != nullptr
          ? Parse(std::getenv("BLOCKMAP_STOP_AT"), FaultAction::kStop)
          : Parse(std::getenv("BLOCKMAP_THROW_AT"), FaultAction::kThrow);
  return setting;
}

// ---- A VFS shim that forwards everything and runs the hook on syncs of
// database files and on writes to write-ahead logs.

struct ShimFile {
  // Must stay first: SQLite holds a pointer to this member and the shim methods cast it back to
  // ShimFile.
  sqlite3_file base;
  sqlite3_file* real;
  bool database;
  bool wal;
};

sqlite3_vfs* RealVfs() {
  static sqlite3_vfs* real = sqlite3_vfs_find(nullptr);
  return real;
}

sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<ShimFile*>(f)->real; }

int ShimClose(sqlite3_file* f) {
  const int rc = Real(f)->pMethods != nullptr ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
  return rc;
}
int ShimRead(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  return Real(f)->pMethods->xRead(Real(f), p, n, off);
}
int ShimWrite(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  // Runs before the write is forwarded, so a kill at "wal-write:2" leaves the first log write done
  // and the second not begun.
  if (reinterpret_cast<ShimFile*>(f)->wal) FaultPoint("wal-write");
  return Real(f)->pMethods->xWrite(Real(f), p, n, off);
}
int ShimTruncate(sqlite3_file* f, sqlite3_int64 size) {
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int ShimSync(sqlite3_file* f, int flags) {
  if (reinterpret_cast<ShimFile*>(f)->database) FaultPoint("db-sync");
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int ShimFileSize(sqlite3_file* f, sqlite3_int64* size) {
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int ShimLock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); }
int ShimUnlock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); }
int ShimCheckReserved(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int ShimFileControl(sqlite3_file* f, int op, void* arg) {
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int ShimSectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int ShimDevice(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShimShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShimShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShimShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShimShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
int ShimFetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), off, n, out);
}
int ShimUnfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return Real(f)->pMethods->xUnfetch(Real(f), off, p);
}

// Version 3 tells SQLite that the shared-memory and fetch entries are present; the real file's
// table must have them too, since the shim forwards without checking.
const sqlite3_io_methods kShimMethods = {
    3,
    ShimClose,
    ShimRead,
    ShimWrite,
    ShimTruncate,
    ShimSync,
    ShimFileSize,
    ShimLock,
    ShimUnlock,
    ShimCheckReserved,
    ShimFileControl,
    ShimSectorSize,
    ShimDevice,
    ShimShmMap,
    ShimShmLock,
    ShimShmBarrier,
    ShimShmUnmap,
    ShimFetch,
    ShimUnfetch,
};

int ShimOpen(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  auto* shim = reinterpret_cast<ShimFile*>(file);
  // The real file lives directly behind the shim in the one block SQLite allocates, which is why
  // szOsFile is the sum of both sizes.
  shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
  shim->database = (flags & SQLITE_OPEN_MAIN_DB) != 0;
  shim->wal = (flags & SQLITE_OPEN_WAL) != 0;
  sqlite3_vfs* real = static_cast<sqlite3_vfs*>(vfs->pAppData);
  const int rc = real->xOpen(real, name, shim->real, flags, out_flags);
  // Null methods tell SQLite that there is nothing to close after a failed open.
  file->pMethods = shim->real->pMethods != nullptr ? &kShimMethods : nullptr;
  return rc;
}

}  // namespace

void FaultPoint(const char* point) {
  FaultSetting& s = Setting();
  if (s.point.empty() || s.point != point) return;
  // With count 3, the first two arrivals return here and the third acts.
  if (++s.seen < s.count) return;
  if (s.action == FaultAction::kThrow) {
    s.point.clear();  // once
    throw std::runtime_error(std::string("fault injected at ") + point);
  }
  if (s.action == FaultAction::kStop) {
    s.point.clear();  // once
    ::raise(SIGSTOP);
    return;
  }
  ::kill(::getpid(), SIGKILL);
}

void SetFaultPoint(const std::string& setting, FaultAction action) {
  // Replaces the whole setting, so counting starts again from zero.
  Setting() = Parse(setting.empty() ? nullptr : setting.c_str(), action);
}

void InstallFaultHook() {
  InstallWalWrites();  // below the fault hook, so that the hook sees each write SQLite makes
  static bool installed = false;
  if (installed || (Setting().point != "db-sync" && Setting().point != "wal-write")) return;
  // Static because SQLite keeps the pointer after registration. The copy is taken before the shim
  // becomes the default, so RealVfs never finds the shim itself.
  static sqlite3_vfs shim = *RealVfs();
  shim.zName = "blockmap-fault";
  shim.pAppData = RealVfs();
  shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + RealVfs()->szOsFile;
  shim.xOpen = ShimOpen;
  shim.pNext = nullptr;
  installed = sqlite3_vfs_register(&shim, 1) == SQLITE_OK;
}

}  // namespace host::rf
