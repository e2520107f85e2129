// The conversion of a directory of record files of the older layout (one
// SQLite database per record file, "<type>.rmq") into the parts of the
// directory's one database. Internal to libblockmap_host.
#ifndef BLOCKMAP_HOST_STORE_CONVERT_H_
#define BLOCKMAP_HOST_STORE_CONVERT_H_

#include <string>

namespace host::rf {

class FileGroup;

// Converts the record files of the older layout in `dir`, when there are
// any and the directory has no database yet: the new database is built
// beside them under another name and takes its place by a rename, so it
// appears complete or not at all, and until then the old files are the ones
// in use. True when the directory has a database afterwards; false when
// there was nothing to convert. Throws SqlError when the conversion failed
// (the old files are as they were). Says so once through the message
// function.
bool ConvertLegacyFolder(const std::string& dir);

// Removes the old files a conversion has taken into the open database (a
// kill after the rename may have left them).
void FinishConversion(FileGroup& g);

}  // namespace host::rf

#endif  // BLOCKMAP_HOST_STORE_CONVERT_H_
