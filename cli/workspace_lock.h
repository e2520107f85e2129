// One writer per workspace: a command that writes holds an exclusive lock
// on the workspace directory for its whole run. Readers take no lock; the
// store gives them the last committed state.
#ifndef BLOCKMAP_CLI_WORKSPACE_LOCK_H_
#define BLOCKMAP_CLI_WORKSPACE_LOCK_H_

#include <CLI/CLI.hpp>
#include <string>

namespace blockmap_cli {

// How long a writer waits for another by default, in seconds.
inline constexpr double kDefaultWaitSeconds = 5;

// Adds "--wait SECONDS" to a writing command.
void AddWaitOption(CLI::App* cmd, double* seconds);

class WorkspaceLock {
 public:
  // Locks the directory `dir` (named `shown` in messages). While another
  // process holds it, says "waiting for another blockmap on SHOWN" once on
  // stderr and waits up to `wait_seconds`; then throws CommandError.
  // Releasing it first commits and closes the record files left open.
  WorkspaceLock(const std::string& dir, const std::string& shown, double wait_seconds);
  ~WorkspaceLock();
  WorkspaceLock(const WorkspaceLock&) = delete;
  WorkspaceLock& operator=(const WorkspaceLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_WORKSPACE_LOCK_H_
