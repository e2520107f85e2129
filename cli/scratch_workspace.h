// A copy of a workspace in a temporary directory, for commands that must
// run the module's writing steps without changing the workspace (a dry run
// of map, explain).
#ifndef BLOCKMAP_CLI_SCRATCH_WORKSPACE_H_
#define BLOCKMAP_CLI_SCRATCH_WORKSPACE_H_

#include <filesystem>
#include <string>

namespace blockmap_cli {

class ScratchWorkspace {
 public:
  // Copies the workspace directory `dir` with everything in it. Throws
  // CommandError naming the workspace and `purpose` ("a dry run") when the
  // copy cannot be made. The caller keeps writers out while it copies.
  ScratchWorkspace(const std::string& dir, const std::string& purpose);
  // Closes the record files and removes the copy.
  ~ScratchWorkspace();
  ScratchWorkspace(const ScratchWorkspace&) = delete;
  ScratchWorkspace& operator=(const ScratchWorkspace&) = delete;

  // The copy's workspace directory.
  std::string dir() const { return (root_ / "ws").string(); }

 private:
  std::filesystem::path root_;
};

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_SCRATCH_WORKSPACE_H_
