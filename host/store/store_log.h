// Whose log a folder's database is about to read: the write-ahead log left
// beside a database (by a killed process, or copied in) is replayed by
// SQLite at the first read, and its pages are copied into the database at
// the next checkpoint. A log of another database would damage this one for
// good, so it is tied to its database before SQLite may read it.
// Internal to libblockmap_host.
#ifndef BLOCKMAP_HOST_STORE_LOG_H_
#define BLOCKMAP_HOST_STORE_LOG_H_

#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace host::rf {

// The store's log tag, kept in the database header's application_id: the
// first 32 bits of the store's id (never 0, which means "no tag").
std::uint32_t LogTagOf(const std::string& store_id);

// `db` has just opened the database `path` and has read nothing yet.
// Throws ForeignStore, naming the log and what to do, when the log beside
// it holds a committed page that is not this database's: a header page
// with another store's tag, or pages of another size. Nothing is read
// through SQLite and nothing changes, so that the database and the log stay
// as they are. A database without a tag (made before tags) is not checked.
void CheckStoreLog(sqlite3* db, const std::string& path);

// The record of the log a folder's database writes, kept beside it
// ("records.db-tie") while the log exists: the header the store last began
// the log with. A log made anew gets random salts; each time SQLite begins
// it again after a checkpoint its checkpoint count and first salt go up by
// one. So a log of another lineage (another database's, or one of its own
// from before the log was last made anew) or one at least two beginnings
// older is told from this database's, whatever pages it holds.
//
// Whether `wal` is the log of a folder's database (".../records.db-wal").
bool TiedLog(const char* wal);
// The log `wal` begins with `header` (its 32 bytes): recorded before the
// header is written, and synced when the log is made anew (a beginning
// again that a power cut loses leaves the record one step behind, which
// the check takes). False when it could not be recorded (the write of the
// log must then fail).
bool AnnounceLog(const char* wal, const unsigned char* header);
// The log `wal` was removed: so is its record.
void ForgetLog(const char* wal);

// Gives the database of `db` its tag when it has none (a store made before
// tags). Skipped where it cannot be written, or while another connection
// writes: a later open gives it.
void TagStore(sqlite3* db);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_STORE_LOG_H_
