// The host's data: the catalogue, the filter and the default-mapping table
// (docs/host-data.md).
#ifndef BLOCKMAP_HOST_HOST_DATA_H_
#define BLOCKMAP_HOST_HOST_DATA_H_

#include <string>

namespace host {

// Installs the host's data from the JSON sources in `data_dir`: the
// catalogue "MAP_CFG", the filter "m_filter" and the equipment catalogue
// "EQUIPMENT" into the system cache
// directory, and the default-mapping table into the current scenario's "map".
bool InstallHostData(const std::string& data_dir, std::string* error);
// The host's data directory: the BLOCKMAP_DATA_DIR environment variable when
// set; for an installed library <prefix>/share/blockmap/data, found from the
// library's own location; in the build tree the source tree's data/.
std::string DefaultDataDirectory();

}  // namespace host

#endif  // BLOCKMAP_HOST_HOST_DATA_H_
