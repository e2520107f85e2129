// The log tie: every store keeps a tag of its own (from its random id) in
// its database header (application_id). The header is page 1, and every
// copy of page 1 in a log carries the tag of the database it was written
// for, so a log whose committed page-1 frames carry another tag belongs to
// another database. The log is read here by its documented layout (a
// 32-byte header, then frames of a 24-byte header and a page, each valid
// while its salts match the header's and its running checksum holds), as
// SQLite's own recovery reads it, before SQLite may read it.
#include "store_log.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "file_group.h"
#include "store_faults.h"

namespace host::rf {
namespace {

constexpr std::size_t kDbHeaderSize = 100;
constexpr std::size_t kLogHeaderSize = 32;
constexpr std::size_t kFrameHeaderSize = 24;
constexpr std::uint32_t kLogMagic = 0x377f0682;  // | 1: checksums of big-endian words
constexpr std::uint32_t kLogVersion = 3007000;
constexpr std::size_t kTagOffset = 68;  // application_id in the database header

std::uint32_t Be32(const unsigned char* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

std::uint32_t Le32(const unsigned char* p) {
  return (std::uint32_t{p[3]} << 24) | (std::uint32_t{p[2]} << 16) | (std::uint32_t{p[1]} << 8) |
         std::uint32_t{p[0]};
}

// The log's running checksum over `n` bytes (a multiple of 8).
void Checksum(const unsigned char* p, std::size_t n, bool big_endian, std::uint32_t s[2]) {
  for (std::size_t i = 0; i + 8 <= n; i += 8) {
    s[0] += (big_endian ? Be32(p + i) : Le32(p + i)) + s[1];
    s[1] += (big_endian ? Be32(p + i + 4) : Le32(p + i + 4)) + s[0];
  }
}

// Reads `n` bytes at `offset`; false at the end of the file or on an error.
bool ReadAt(int fd, unsigned char* buf, std::size_t n, off_t offset) {
  std::size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd, buf + done, n - done, offset + static_cast<off_t>(done));
    if (got <= 0) return false;
    done += static_cast<std::size_t>(got);
  }
  return true;
}

// What the committed part of a log holds.
struct LogScan {
  unsigned char header[kLogHeaderSize] = {};
  bool committed = false;      // at least one whole commit
  std::uint32_t page_size = 0;
  bool other_tag = false;      // a committed page 1 with a tag other than `tag`
  std::uint32_t seen_tag = 0;  // that tag
};

// Scans the log `wal` as SQLite's recovery reads it: up to its last valid
// commit frame. A log whose header is not valid is one SQLite ignores
// (nothing committed).
LogScan ScanLog(const std::string& wal, std::uint32_t tag) {
  LogScan scan;
  // The process holds no lock on a log (SQLite locks the database and its
  // -shm file), so this descriptor's close drops none.
  const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return scan;
  unsigned char header[kLogHeaderSize];
  if (!ReadAt(fd, header, sizeof header, 0)) {
    ::close(fd);
    return scan;
  }
  const std::uint32_t magic = Be32(header);
  const std::uint32_t page_size = Be32(header + 8);
  const bool big_endian = (magic & 1) != 0;
  std::uint32_t sum[2] = {0, 0};
  Checksum(header, 24, big_endian, sum);
  if ((magic & ~1u) != kLogMagic || Be32(header + 4) != kLogVersion || page_size < 512 ||
      page_size > 65536 || (page_size & (page_size - 1)) != 0 || sum[0] != Be32(header + 24) ||
      sum[1] != Be32(header + 28)) {
    ::close(fd);
    return scan;
  }
  scan.page_size = page_size;
  std::memcpy(scan.header, header, sizeof header);
  const std::size_t frame = kFrameHeaderSize + page_size;
  constexpr std::size_t kFramesPerRead = 64;
  std::vector<unsigned char> buf(frame * kFramesPerRead);
  bool pending_other = false;  // since the last commit frame
  std::uint32_t pending_tag = 0;
  off_t offset = kLogHeaderSize;
  for (;;) {
    const ssize_t got = ::pread(fd, buf.data(), buf.size(), offset);
    if (got <= 0) break;
    const std::size_t frames = static_cast<std::size_t>(got) / frame;
    bool valid = frames > 0;
    for (std::size_t i = 0; i < frames && valid; ++i) {
      const unsigned char* f = buf.data() + i * frame;
      const std::uint32_t page = Be32(f);
      if (page == 0 || std::memcmp(f + 8, header + 16, 8) != 0) {
        valid = false;
        break;
      }
      Checksum(f, 8, big_endian, sum);
      Checksum(f + kFrameHeaderSize, page_size, big_endian, sum);
      if (sum[0] != Be32(f + 16) || sum[1] != Be32(f + 20)) {
        valid = false;
        break;
      }
      if (page == 1 && Be32(f + kFrameHeaderSize + kTagOffset) != tag) {
        pending_other = true;
        pending_tag = Be32(f + kFrameHeaderSize + kTagOffset);
      }
      if (Be32(f + 4) != 0) {  // a commit frame: the frames up to it count
        scan.committed = true;
        if (pending_other) {
          scan.other_tag = true;
          scan.seen_tag = pending_tag;
          ::close(fd);
          return scan;
        }
      }
    }
    if (!valid || static_cast<std::size_t>(got) < buf.size()) break;
    offset += static_cast<off_t>(got);
  }
  ::close(fd);
  return scan;
}

// The record beside the database of the log it writes: a marker, the
// log's header as last begun, a word left 0, a checksum.
constexpr char kTieMagic[8] = {'b', 'm', 'l', 'o', 'g', 't', 'i', 'e'};
constexpr std::size_t kTieSize = 48;

std::string TiePathOf(const std::string& wal) {
  return wal.substr(0, wal.size() - 4) + "-tie";  // "records.db-wal" -> "records.db-tie"
}

std::uint32_t Fnv(const unsigned char* p, std::size_t n) {
  std::uint32_t h = 2166136261u;
  for (std::size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
  return h;
}

void PutBe32(unsigned char* p, std::uint32_t v) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void MakeTie(const unsigned char* header, unsigned char (&tie)[kTieSize]) {
  std::memcpy(tie, kTieMagic, sizeof kTieMagic);
  std::memcpy(tie + 8, header, kLogHeaderSize);
  PutBe32(tie + 40, 0);
  PutBe32(tie + 44, Fnv(tie, 44));
}

// The record beside `wal`'s database; empty when there is none, or none
// that reads whole (then only the tag is checked).
std::string ReadTie(const std::string& wal) {
  // No lock is ever taken on this file, so closing it drops none.
  const int fd = ::open(TiePathOf(wal).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::string();
  unsigned char tie[kTieSize];
  const bool read = ReadAt(fd, tie, sizeof tie, 0);
  ::close(fd);
  if (!read || std::memcmp(tie, kTieMagic, sizeof kTieMagic) != 0 ||
      Be32(tie + 44) != Fnv(tie, 44)) {
    return std::string();
  }
  return std::string(reinterpret_cast<const char*>(tie), sizeof tie);
}

bool WriteTie(const std::string& wal, const unsigned char* header, bool sync) {
  unsigned char tie[kTieSize];
  MakeTie(header, tie);
  const int fd = ::open(TiePathOf(wal).c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  bool ok = ::pwrite(fd, tie, sizeof tie, 0) == static_cast<ssize_t>(sizeof tie);
  if (ok && sync) ok = ::fdatasync(fd) == 0;
  ::close(fd);
  return ok;
}

// How many beginnings again the log header `later` is after `earlier` of
// the same log: SQLite raises the checkpoint count and the first salt by
// one each time. False when they are not of one lineage.
bool Beginnings(const unsigned char* earlier, const unsigned char* later, long long* steps) {
  const std::uint32_t counts = Be32(later + 12) - Be32(earlier + 12);
  if (std::memcmp(earlier, later, 12) != 0 || Be32(later + 16) - Be32(earlier + 16) != counts) {
    return false;
  }
  *steps = static_cast<std::int32_t>(counts);
  return *steps != 0 || std::memcmp(earlier, later, kLogHeaderSize) == 0;
}

// Whether the record `tie` is of the log with `header`: the log this
// database last began; the one just before it (a kill before the new
// header was written leaves that one, whose pages are all in the database
// already); or a later one of its lineage (a power cut lost the record of
// its beginnings again).
bool Recorded(const unsigned char* header, const std::string& tie) {
  const auto* recorded = reinterpret_cast<const unsigned char*>(tie.data()) + 8;
  long long steps = 0;
  return Beginnings(recorded, header, &steps) && steps >= -1;
}

// The log's header as it is now; false when it cannot be read.
bool ReadLogHeader(const std::string& wal, unsigned char (&header)[kLogHeaderSize]) {
  const int fd = ::open(wal.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool read = ReadAt(fd, header, sizeof header, 0);
  ::close(fd);
  return read;
}

// The verdict on a log the process has scanned, while the log and the
// database header stay as they were (a command checks its folder's
// database several times before it starts).
struct Seen {
  dev_t dev = 0;
  ino_t ino = 0;
  off_t size = 0;
  timespec mtime{};
  timespec ctime{};
  std::string header;  // the database header the log was checked against
  std::string tie;     // and the record of the log
  std::string why;     // empty: the log is this database's
};

bool SameTime(const timespec& a, const timespec& b) {
  return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
}

std::map<std::string, Seen>& SeenLogs() {
  static std::map<std::string, Seen> seen;
  return seen;
}

std::string Hex(std::uint32_t v) {
  char text[9];
  std::snprintf(text, sizeof text, "%08x", v);
  return text;
}

std::string Verdict(const std::string& wal, const unsigned char* db_header,
                    const std::string& tie) {
  std::uint32_t db_page = (std::uint32_t{db_header[16]} << 8) | db_header[17];
  if (db_page == 1) db_page = 65536;
  const std::uint32_t tag = Be32(db_header + kTagOffset);
  const LogScan scan = ScanLog(wal, tag);
  if (!scan.committed) return std::string();
  const std::string what = "its log " + wal + " holds the pages of another database (";
  const std::string todo =
      "); remove that log if it was copied here, or put this database's own log back";
  if (scan.page_size != db_page) {
    return what + "pages of " + std::to_string(scan.page_size) + " bytes, this database's are " +
           std::to_string(db_page) + todo;
  }
  if (tag != 0 && scan.other_tag) {
    return what + "store tag " + Hex(scan.seen_tag) + ", this database's is " + Hex(tag) + todo;
  }
  if (!tie.empty() && !Recorded(scan.header, tie)) {
    // Another process may be beginning the log again between the two
    // reads: read the header and then the record again (the record changes
    // first), a few times.
    for (int attempt = 0; attempt < 3; ++attempt) {
      unsigned char header[kLogHeaderSize];
      if (!ReadLogHeader(wal, header)) return std::string();
      const std::string again = ReadTie(wal);
      if (again.empty() || Recorded(header, again)) return std::string();
      ::usleep(10 * 1000);
    }
    return "its log " + wal +
           " is not the log this database last wrote (it is another database's, or an older one "
           "of its own: its header is not the one " + TiePathOf(wal) + " records" + todo;
  }
  return std::string();
}


}  // namespace

std::uint32_t LogTagOf(const std::string& store_id) {
  std::uint32_t tag = 0;
  bool hex = store_id.size() >= 8;
  for (std::size_t i = 0; hex && i < 8; ++i) {
    const char c = store_id[i];
    const int digit = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
    if (digit < 0) hex = false;
    tag = (tag << 4) | static_cast<std::uint32_t>(digit < 0 ? 0 : digit);
  }
  if (!hex) {
    tag = Fnv(reinterpret_cast<const unsigned char*>(store_id.data()), store_id.size());
  }
  return tag == 0 ? 1 : tag;
}

void CheckStoreLog(sqlite3* db, const std::string& path) {
  // The header through the connection's own file: a descriptor of our own
  // would drop this process's locks on the database when it is closed.
  unsigned char header[kDbHeaderSize] = {};
  sqlite3_file* file = nullptr;
  if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
      file == nullptr || file->pMethods == nullptr ||
      file->pMethods->xRead(file, header, sizeof header, 0) != SQLITE_OK ||
      std::memcmp(header, "SQLite format 3", 16) != 0) {
    return;  // nothing a log could be replayed into; the open reports it
  }
  const std::string wal = path + "-wal";
  struct stat st {};
  if (::stat(wal.c_str(), &st) != 0 || st.st_size < static_cast<off_t>(kLogHeaderSize)) return;
  const std::string head(reinterpret_cast<const char*>(header), sizeof header);
  const std::string tie = ReadTie(wal);
  Seen& seen = SeenLogs()[wal];
  if (seen.dev != st.st_dev || seen.ino != st.st_ino || seen.size != st.st_size ||
      !SameTime(seen.mtime, st.st_mtim) || !SameTime(seen.ctime, st.st_ctim) ||
      seen.header != head || seen.tie != tie) {
    seen = Seen{st.st_dev, st.st_ino, st.st_size, st.st_mtim, st.st_ctim, head, tie,
                Verdict(wal, header, tie)};
  }
  if (!seen.why.empty()) throw ForeignStore(seen.why);
}

bool TiedLog(const char* wal) {
  const std::string name = std::string("/") + kStoreFileName + "-wal";
  const std::size_t n = std::strlen(wal);
  return std::strcmp(wal, name.c_str() + 1) == 0 ||
         (n >= name.size() && std::strcmp(wal + n - name.size(), name.c_str()) == 0);
}

bool AnnounceLog(const char* wal, const unsigned char* header) {
  // A log made anew starts a lineage, which must be on disk before the log
  // is; a stale record would refuse the log, so without a record of it the
  // log is not written.
  const std::string tie = ReadTie(wal);
  long long steps = 0;
  const bool again = !tie.empty() &&
                     Beginnings(reinterpret_cast<const unsigned char*>(tie.data()) + 8, header,
                                &steps) &&
                     steps == 1;
  if (!WriteTie(wal, header, !again)) {
    ::unlink(TiePathOf(wal).c_str());
    return false;
  }
  FaultPoint("log-tie");
  return true;
}

void ForgetLog(const char* wal) { ::unlink(TiePathOf(wal).c_str()); }

void TagStore(sqlite3* db) {
  auto read_tag = [db] {
    sqlite3_stmt* s = nullptr;
    sqlite3_int64 tag = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA application_id", -1, &s, nullptr) == SQLITE_OK &&
        sqlite3_step(s) == SQLITE_ROW) {
      tag = sqlite3_column_int64(s, 0);
    }
    sqlite3_finalize(s);
    return tag;
  };
  if (sqlite3_db_readonly(db, "main") != 0 || read_tag() != 0) return;
  sqlite3_busy_timeout(db, 0);
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK) {
    bool ok = true;
    if (read_tag() == 0) {
      sqlite3_stmt* s = nullptr;
      std::string id;
      if (sqlite3_prepare_v2(db, "SELECT value FROM store_meta WHERE key = 'id'", -1, &s,
                             nullptr) == SQLITE_OK &&
          sqlite3_step(s) == SQLITE_ROW) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        id = text == nullptr ? "" : text;
      }
      sqlite3_finalize(s);
      const std::string sql = "PRAGMA application_id = " +
                              std::to_string(static_cast<std::int32_t>(LogTagOf(id)));
      ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    sqlite3_exec(db, ok ? "COMMIT" : "ROLLBACK", nullptr, nullptr, nullptr);
  }
  sqlite3_busy_timeout(db, FileGroup::kBusyTimeoutMs);
}

}  // namespace host::rf
