// The record store's controls: where record files live, the loads and
// failures of the store, and the thorough check of a record file.
#ifndef BLOCKMAP_HOST_RECORD_STORE_H_
#define BLOCKMAP_HOST_RECORD_STORE_H_

#include <cstdint>
#include <optional>
#include <string>

namespace host {

// The directory where plain record-file types and relative file paths
// resolve. Default: the process's current directory at first use.
void SetStoreDirectory(const std::string& dir);
std::string StoreDirectory();
// Full path of the record file of `type` ("<dir>/<type>.rmq"; a type with a
// separator is a path without extension, '\' counting as a separator). The
// record files of a directory are the parts of its one database,
// "<dir>/records.db"; the path names the record file in messages, and
// `blockmap dump` and `load` take it.
std::string RecordFilePath(const std::string& type);
// Resolves a file path as the host's file functions do (relative paths in
// the store directory, '\' as a separator).
std::string ResolvePath(const std::string& path);
// Commits and closes every open record file and forgets all loads (for
// tests and for switching scenarios). Cached connections are closed.
void CloseAllRecordFiles();
// Current load count of a type (0 when not loaded).
int LoadCount(const std::string& type);
// The first failure of the store since ClearStoreFailure, as reported to
// the message function: a failed write or commit, a read that met damage,
// a file that is not a record file. Empty when there was none. The record
// functions give their failure values; this tells a command that work was
// lost, so that it stops instead of reporting success. Of the failed
// writes, commits and reads only this first one reaches the message
// function (those after it are most often its consequences); each file that
// is not a record file is named once.
std::string StoreFailure();
void ClearStoreFailure();
// Whether the record file of `type` exists (a part of its directory's
// database; one created by the open transaction counts).
bool RecordFileExists(const std::string& type);
// Whether the record file of `type` holds at least one object (false when
// it is missing).
bool RecordFileHasObjects(const std::string& type);
// Removes the record file of `type`; false while it is loaded or when it
// is not a record file.
bool RemoveRecordFile(const std::string& type);
// Removes the record file of `type`, a scratch file that its user makes
// anew at every use, also when its tables are damaged or not a record
// file's: such a file is named once to the message function as removed, so
// that it never blocks the next use. False (a store failure) when it cannot
// be removed, or while it is loaded.
bool RemoveScratchRecordFile(const std::string& type);
// Pins the database of `type`'s folder, as it is now, until
// UnpinRecordStores: while pinned, a database found removed or replaced by
// another, or a record file it holds now found removed (not by this
// process), fails the store (reported, naming it) instead of being made
// anew empty. For a run that must not go on over files changed under it.
bool PinRecordStore(const std::string& type);
// The record files of folders under `root` belong to the workspace
// `workspace_id`: each folder's database records the id and the folder's
// place in the workspace when it is made (or first opened for writing, for
// one made before), and a database that records another workspace's id or
// another folder is refused as not a record store. An empty id checks and
// records nothing.
void SetStoreIdentity(const std::string& root, const std::string& workspace_id);
// The workspace id the database of `type`'s folder records, or "".
std::string RecordedWorkspaceId(const std::string& type);
// The bytes the record file's tables and indexes take in its folder's
// database; nullopt when it is missing or cannot be read.
std::optional<std::uint64_t> RecordFileBytes(const std::string& type);
void UnpinRecordStores();
// Checks the record file of `type` thoroughly without changing it: format
// marker, schema and SQLite's quick check of every page. True for a record
// file, an empty one, or a missing one unless `must_exist`; else false with
// `error` naming the file and the fault.
bool CheckRecordFile(const std::string& type, bool must_exist, std::string* error);

}  // namespace host

#endif  // BLOCKMAP_HOST_RECORD_STORE_H_
