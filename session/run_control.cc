#include "session/run_control.h"

#include <atomic>
#include <string>

#include "host/services.h"

namespace blockmap {

namespace {

// Lock-free, so that a signal handler may set it.
std::atomic<bool> g_interruption{false};
static_assert(std::atomic<bool>::is_always_lock_free, "the stop request must be signal-safe");

RunProgress g_progress;

}  // namespace

void RequestInterruption() noexcept { g_interruption.store(true, std::memory_order_relaxed); }
bool InterruptionRequested() noexcept { return g_interruption.load(std::memory_order_relaxed); }
void ClearInterruption() noexcept { g_interruption.store(false, std::memory_order_relaxed); }

const RunProgress& CurrentRunProgress() noexcept { return g_progress; }

namespace session {

namespace {

constexpr int kStatusProgressLine = 3;

void WriteStatus() {
  const int percent =
      g_progress.total == 0 ? 0 : static_cast<int>(100 * g_progress.done / g_progress.total);
  const std::string line = std::string(g_progress.phase) + ": " + std::to_string(g_progress.done) +
                           " of " + std::to_string(g_progress.total) + " blocks";
  status_write(percent, kStatusProgressLine, line.c_str());
}

}  // namespace

void ResetRunProgress() { g_progress = RunProgress{}; }

void BeginRunPhase(const char* phase, std::size_t total) {
  g_progress.phase = phase;
  g_progress.done = 0;
  g_progress.total = total;
  status_init(phase, 0, 0);
}

void RunBlocksDone(std::size_t done) {
  g_progress.done = done;
  if (done % kProgressStep == 0) WriteStatus();
}

void RunBlocksSaved(std::size_t saved) { g_progress.saved = saved; }

void EndRunPhase() {
  WriteStatus();
  g_progress.phase = "";
  status_close();
}

void MarkRunInterrupted() { g_progress.interrupted = true; }

void SetRunBasis(int basis) { g_progress.basis = basis; }

}  // namespace session
}  // namespace blockmap
