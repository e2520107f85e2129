/*
 * Serialises writing commands with an exclusive flock on the workspace directory itself, so no
 * separate lock file is made. The constructor polls until it gets the lock or the wait runs out.
 * The destructor closes the host's record files before giving the lock up, so the object must
 * outlive the command's writes.
 */
#include "cli/workspace_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <iostream>
#include <sstream>
#include <thread>

#include "cli/workspace.h"
#include "host/record_store.h"

namespace blockmap_cli {

void AddWaitOption(CLI::App* cmd, double* seconds) {
  cmd->add_option("--wait", *seconds,
                  "Seconds to wait for another blockmap that is writing to the same workspace")
      ->check(CLI::NonNegativeNumber)
      ->capture_default_str();
}

WorkspaceLock::WorkspaceLock(const std::string& dir, const std::string& shown,
                             double wait_seconds) {
  // Close-on-exec keeps a program started meanwhile from inheriting the descriptor and the lock
  // with it.
  fd_ = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) {
    throw CommandError("cannot lock workspace '" + shown + "': " + std::strerror(errno));
  }
  using Clock = std::chrono::steady_clock;
  // Rounded up to whole milliseconds: 0.0004 s gives 1 ms, not 0.
  const auto deadline =
      Clock::now() + std::chrono::milliseconds(static_cast<long>(std::ceil(wait_seconds * 1000)));
  bool said = false;
  while (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    if (errno != EWOULDBLOCK && errno != EINTR) {
      // Saved before close can change errno; closed here because a throwing constructor gets no
      // destructor call.
      const int err = errno;
      ::close(fd_);
      throw CommandError("cannot lock workspace '" + shown + "': " + std::strerror(err));
    }
    // Tested only after a failed try, so a wait of 0 still tries once.
    if (Clock::now() >= deadline) {
      ::close(fd_);
      std::ostringstream waited;
      waited << wait_seconds;
      throw CommandError("another blockmap is still writing to workspace '" + shown + "' (waited " +
                         waited.str() + " s; give --wait SECONDS to wait longer)",
                         ErrorKind::kBusy);
    }
    if (!said) {
      std::cerr << "blockmap: waiting for another blockmap on " << shown << std::endl;
      said = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

WorkspaceLock::~WorkspaceLock() {
  // What the command left open commits while the lock is still held.
  host::CloseAllRecordFiles();
  if (fd_ >= 0) ::close(fd_);  // releases the lock
}

}  // namespace blockmap_cli
