// Whose a folder's database is (host::SetStoreIdentity). Internal to
// libblockmap_host.
#ifndef BLOCKMAP_HOST_STORE_IDENTITY_H_
#define BLOCKMAP_HOST_STORE_IDENTITY_H_

#include <sqlite3.h>

#include <string>

namespace host::rf {

// Checks the identity recorded in the database of `dir` against the
// workspace's: throws ForeignStore naming the mismatch. A database with
// none gets this folder's when `writable`. Nothing is checked for a folder
// outside the workspace, or while the workspace's id is unknown.
void CheckStoreIdentity(sqlite3* db, const std::string& dir, bool writable);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_STORE_IDENTITY_H_
