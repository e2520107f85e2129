// Pinned folders (host::PinRecordStore): the checks the connections make
// against the database and the record files a run began with. Internal to
// libblockmap_host.
#ifndef BLOCKMAP_HOST_STORE_PIN_H_
#define BLOCKMAP_HOST_STORE_PIN_H_

#include <string>

namespace host::rf {

class FileGroup;

// Before the folder's database is opened: false (with `why`) when the
// folder is pinned to a database that is no longer there, which must then
// not be created.
bool PinAllowsOpen(const std::string& dir, std::string* why);
// After it was opened (`opened`: just now): false when it is not the
// database of the pin. A group found not to be stays refused.
bool PinMatches(FileGroup& g, bool opened, std::string* why);
// Before a missing record file is created: false when the pinned database
// held it (it was removed under the run).
bool PinAllowsCreate(const std::string& dir, const std::string& part, std::string* why);
// The process removed the record file itself.
void ForgetPinnedPart(const std::string& dir, const std::string& part);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_STORE_PIN_H_
