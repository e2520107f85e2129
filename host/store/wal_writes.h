// Gathers the writes of each commit to a write-ahead log into one system
// call (wal_writes.cc).
//
// Internal to libblockmap_host.
#ifndef BLOCKMAP_HOST_WAL_WRITES_H_
#define BLOCKMAP_HOST_WAL_WRITES_H_

namespace host::rf {

// Makes the gathering VFS SQLite's default. Called before the first
// connection opens (and before the fault hook, which goes over it).
void InstallWalWrites();

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_WAL_WRITES_H_
