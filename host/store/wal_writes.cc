// A VFS over the default one that gathers the writes of a write-ahead log:
// SQLite writes each frame of a commit as two writes (its 24-byte header,
// then the page), so a commit of a dozen pages costs two dozen system calls.
// The writes that follow one another in the log are kept in a buffer and
// written as one when the commit's last frame is complete, so that the
// commit is in the file (or has failed, with the write's error) before
// SQLite publishes it; and before any read, sync, truncation, size query,
// file control or close of the log, so that SQLite never sees the file
// without its own writes. Every other file passes straight through.
#include "wal_writes.h"

#include <sqlite3.h>

#include <cstdlib>
#include <cstring>

#include "store_log.h"

namespace host::rf {

namespace {

// The most bytes kept back: a commit larger than this is written in
// pieces of this size. (The default VFS writes at most 128 KiB less one
// byte in one call.)
constexpr int kBufferBytes = 120 << 10;
// A frame's header, written alone before its page; the log's header.
constexpr int kFrameHeaderBytes = 24;
constexpr int kLogHeaderBytes = 32;

struct File {
  sqlite3_file base;
  sqlite3_file* real;
  bool wal;
  bool commit_frame;  // the last write was the header of a commit's last frame
  char* buffer;       // kBufferBytes, made at the first write kept back
  sqlite3_int64 buffer_offset;
  int buffered;
  // A folder's database's log: each new header is recorded beside the
  // database before it is written (store_log.h).
  const char* name;  // valid until the close
  bool tied;
};

sqlite3_vfs* Below() {
  static sqlite3_vfs* below = sqlite3_vfs_find(nullptr);
  return below;
}

File* Of(sqlite3_file* f) { return reinterpret_cast<File*>(f); }
sqlite3_file* Real(sqlite3_file* f) { return Of(f)->real; }

// Writes what is kept back. The buffer is empty afterwards, written or not:
// a failed write fails the commit it belongs to.
int Flush(sqlite3_file* f) {
  File* w = Of(f);
  if (w->buffered == 0) return SQLITE_OK;
  const int n = w->buffered;
  w->buffered = 0;
  return Real(f)->pMethods->xWrite(Real(f), w->buffer, n, w->buffer_offset);
}

int Close(sqlite3_file* f) {
  const int flushed = Flush(f);
  std::free(Of(f)->buffer);
  Of(f)->buffer = nullptr;
  const int rc = Real(f)->pMethods != nullptr ? Real(f)->pMethods->xClose(Real(f)) : SQLITE_OK;
  return flushed != SQLITE_OK ? flushed : rc;
}

int Read(sqlite3_file* f, void* p, int n, sqlite3_int64 off) {
  if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xRead(Real(f), p, n, off);
}

int Write(sqlite3_file* f, const void* p, int n, sqlite3_int64 off) {
  File* w = Of(f);
  if (!w->wal) return Real(f)->pMethods->xWrite(Real(f), p, n, off);
  const bool completes_commit = w->commit_frame;
  // A frame header whose "database size" field is set ends a commit.
  const auto* bytes = static_cast<const unsigned char*>(p);
  if (w->tied && off == 0 && n == kLogHeaderBytes && !AnnounceLog(w->name, bytes)) {
    return SQLITE_IOERR_WRITE;
  }
  w->commit_frame =
      n == kFrameHeaderBytes && (bytes[4] | bytes[5] | bytes[6] | bytes[7]) != 0;
  const sqlite3_int64 end = w->buffer_offset + w->buffered;
  if (w->buffered > 0 && off == end && w->buffered + n <= kBufferBytes) {
    std::memcpy(w->buffer + w->buffered, p, static_cast<std::size_t>(n));
    w->buffered += n;
  } else if (w->buffered > 0 && off >= w->buffer_offset && off + n <= end) {
    // A frame written again inside the same transaction.
    std::memcpy(w->buffer + (off - w->buffer_offset), p, static_cast<std::size_t>(n));
  } else {
    if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
    if (w->buffer == nullptr) w->buffer = static_cast<char*>(std::malloc(kBufferBytes));
    if (w->buffer == nullptr || n > kBufferBytes) {
      return Real(f)->pMethods->xWrite(Real(f), p, n, off);
    }
    std::memcpy(w->buffer, p, static_cast<std::size_t>(n));
    w->buffer_offset = off;
    w->buffered = n;
  }
  return completes_commit ? Flush(f) : SQLITE_OK;
}

int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) {
  if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xLock(Real(f), lock); }
int Unlock(sqlite3_file* f, int lock) { return Real(f)->pMethods->xUnlock(Real(f), lock); }
int CheckReserved(sqlite3_file* f, int* out) {
  return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg) {
  if (const int rc = Flush(f); rc != SQLITE_OK) return rc;
  return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int Device(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out) {
  return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) {
  return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int del) { return Real(f)->pMethods->xShmUnmap(Real(f), del); }
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out) {
  return Real(f)->pMethods->xFetch(Real(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p) {
  return Real(f)->pMethods->xUnfetch(Real(f), off, p);
}

const sqlite3_io_methods kMethods = {
    3,        Close,      Read,   Write,  Truncate, Sync,       FileSize,
    Lock,     Unlock,     CheckReserved,  FileControl,          SectorSize,
    Device,   ShmMap,     ShmLock,        ShmBarrier,           ShmUnmap,
    Fetch,    Unfetch,
};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* out_flags) {
  File* w = Of(file);
  w->real = reinterpret_cast<sqlite3_file*>(w + 1);
  w->wal = (flags & SQLITE_OPEN_WAL) != 0;
  w->commit_frame = false;
  w->buffer = nullptr;
  w->buffer_offset = 0;
  w->buffered = 0;
  w->name = name;
  w->tied = w->wal && name != nullptr && TiedLog(name);
  sqlite3_vfs* below = static_cast<sqlite3_vfs*>(vfs->pAppData);
  const int rc = below->xOpen(below, name, w->real, flags, out_flags);
  file->pMethods = w->real->pMethods != nullptr ? &kMethods : nullptr;
  return rc;
}

// A log removed (its pages are all in the database) takes the record of
// it beside the database along.
int Delete(sqlite3_vfs* vfs, const char* name, int sync_dir) {
  sqlite3_vfs* below = static_cast<sqlite3_vfs*>(vfs->pAppData);
  const int rc = below->xDelete(below, name, sync_dir);
  if (rc == SQLITE_OK && name != nullptr && TiedLog(name)) ForgetLog(name);
  return rc;
}

// SQLite keeps allocation statistics unless told not to, taking a
// process-wide lock around every allocation and release it makes (several
// per statement). The store reads no statistics, so they are turned off,
// before the first use of SQLite in the process: when the library is
// loaded. (Once SQLite is in use the setting is refused and they stay on.)
const bool g_no_memory_statistics = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0) == SQLITE_OK;

}  // namespace

void InstallWalWrites() {
  static const bool installed = [] {
    static sqlite3_vfs vfs = *Below();
    vfs.zName = "blockmap-wal";
    vfs.pAppData = Below();
    vfs.szOsFile = static_cast<int>(sizeof(File)) + Below()->szOsFile;
    vfs.xOpen = Open;
    vfs.xDelete = Delete;
    vfs.pNext = nullptr;
    return sqlite3_vfs_register(&vfs, 1) == SQLITE_OK;
  }();
  (void)installed;
}

}  // namespace host::rf
