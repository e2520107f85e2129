// Failure reporting of the record-file layer: the first failure is kept,
// and every failure fails the open transactions.
#ifndef BLOCKMAP_HOST_STORE_FAILURE_H_
#define BLOCKMAP_HOST_STORE_FAILURE_H_

#include <string>

namespace host::rf {

// Records a failure of the store: the first one is kept for
// host::StoreFailure, and every open transaction fails, since the work done
// in it may rest on what was lost or could not be read. Returns whether it
// is the first failure since the last ClearFailure.
bool NoteFailure(const std::string& what);

// Fails the open transaction of the folder of record file `type`, as a
// store failure fails every open one, without being a store failure: its
// last release rolls it back and returns 0. For a caller whose work inside
// the transaction stopped part way (an error, an exception), so that none
// of it commits. Nothing happens when no transaction is open there.
void FailOpenTransaction(const std::string& type);

// A failed write, commit or read reaches the message function when it is
// the first since the last ClearFailure: the ones after it are most often
// its consequences (the disk is still full), and the command stops anyway.
void ReportFailure(const std::string& what);

// A file that is not a record file is named once per process, each file.
void ReportForeign(const std::string& path, const std::string& why);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_STORE_FAILURE_H_
