/*
 * Copies a workspace into a uniquely named directory under the system's temporary path; the
 * destructor closes the record files before deleting it.
 */
#include "cli/scratch_workspace.h"

#include <stdlib.h>

#include "cli/workspace.h"
#include "host/record_store.h"

namespace blockmap_cli {

namespace fs = std::filesystem;

ScratchWorkspace::ScratchWorkspace(const std::string& dir, const std::string& purpose) {
  std::error_code ec;
  std::string tmpl = (fs::temp_directory_path(ec) / "blockmap-scratch-XXXXXX").string();
  if (ec || mkdtemp(tmpl.data()) == nullptr) throw CommandError("cannot make a scratch directory");
  root_ = tmpl;
  fs::copy(dir, root_ / "ws", fs::copy_options::recursive, ec);
  if (ec) {
    // The destructor does not run when a constructor throws, so the partial copy is removed here.
    // The separate error code keeps ec for the message.
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    throw CommandError("cannot copy workspace '" + dir + "' for " + purpose + ": " + ec.message());
  }
}

ScratchWorkspace::~ScratchWorkspace() {
  host::CloseAllRecordFiles();
  std::error_code ec;
  fs::remove_all(root_, ec);
}

}  // namespace blockmap_cli
