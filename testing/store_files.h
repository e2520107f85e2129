// Tests' view of a folder's record files on disk: the folder's one
// database ("records.db") and the pages that hold one record file's tables,
// so that a test can damage or replace one record file by hand.
#ifndef BLOCKMAP_TESTING_STORE_FILES_H_
#define BLOCKMAP_TESTING_STORE_FILES_H_

#include <string>
#include <vector>

namespace blockmap_testing {

// The database of the folder's record files.
std::string StoreFile(const std::string& dir);
// The page numbers (from 1) of the tables and indexes of record file
// `name` ("proj") in the folder's database, in order; empty when it has none.
// The folder's record files must be closed (nothing left in the log).
std::vector<long> RecordFilePages(const std::string& dir, const std::string& name);
// Overwrites `bytes` at `offset` of the page `page` of the database.
void OverwritePage(const std::string& dir, long page, std::size_t offset, const std::string& bytes);
// Runs SQL on the folder's database by hand, as another program would.
void RunSql(const std::string& dir, const std::string& sql);
// Replaces the tables of record file `name` by a table of another program.
void MakeRecordFileForeign(const std::string& dir, const std::string& name);
// Deletes every object of record file `name` by hand.
void EmptyRecordFileByHand(const std::string& dir, const std::string& name);
// Removes record file `name` from the folder's database by hand.
void RemoveRecordFileByHand(const std::string& dir, const std::string& name);

}  // namespace blockmap_testing

#endif  // BLOCKMAP_TESTING_STORE_FILES_H_
