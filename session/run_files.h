// The record files a mapping run writes, checked before the run changes
// anything: a file that would fail the run part way (not a record file,
// damaged) stops it at the start instead, with nothing changed.
#ifndef BLOCKMAP_SESSION_RUN_FILES_H_
#define BLOCKMAP_SESSION_RUN_FILES_H_

#include <string>
#include <vector>

namespace blockmap::session {

// The record-file types a run on the project's scenario may write: the
// case, the components, the mappings, the premap and display records, the
// stored options ("projinfo"), and the report and sizing records a remap
// deletes from. The preview's scratch file is not among them: it is made
// anew by every run.
std::vector<std::string> MappingRunFiles(const char* project, const char* scenario);

// The stored options' record file of the project ("<project dir>\projinfo"),
// or "" when the project's directory is unknown or the path would not fit.
std::string StoredOptionsFile(const char* project, const char* scenario);

// Opens each of the run's record files for reading, without creating any:
// a file that is not a record file is reported to the host's message
// function and is a store failure. False when one is; the run must not
// start.
bool RunFilesUsable(const char* project, const char* scenario);

// Pins the database of the record file's folder for the run's length
// (host::PinRecordStore).
class PinnedStore {
 public:
  explicit PinnedStore(const char* type);
  ~PinnedStore();
  PinnedStore(const PinnedStore&) = delete;
  PinnedStore& operator=(const PinnedStore&) = delete;
};

}  // namespace blockmap::session

#endif  // BLOCKMAP_SESSION_RUN_FILES_H_
