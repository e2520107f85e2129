// A mapping run's control, shared between the session and whoever drives it:
// a request to stop that the session honours between batches, and the run's
// progress. The command sets the request from its SIGINT/SIGTERM handler;
// any other caller (another front end, a test) may set it the same way.
#ifndef BLOCKMAP_SESSION_RUN_CONTROL_H_
#define BLOCKMAP_SESSION_RUN_CONTROL_H_

#include <cstddef>

namespace blockmap {

// Asks the running session to stop: the batch of blocks in hand is
// finished and committed, no further batch is begun, and DoMapping returns
// 0. The request stays until cleared (a session does not clear it), so one
// made before a run stops that run at its first batch boundary. Safe to
// call from a signal handler and from any thread.
void RequestInterruption() noexcept;
bool InterruptionRequested() noexcept;
void ClearInterruption() noexcept;

// Where the session's run stands. The session updates it on its own
// thread; read it there (a status sink, or after DoMapping returns).
struct RunProgress {
  const char* phase = "";  // "Gathering", "Mapping", or "" outside a run
  std::size_t done = 0;    // blocks of the phase gone through
  std::size_t total = 0;   // blocks of the phase in all
  std::size_t saved = 0;   // blocks whose mapping the commit has saved
  bool interrupted = false;  // the last run stopped at a request
  int basis = 0;             // the VRX_MAP_BASIS the last run proposed on
};
const RunProgress& CurrentRunProgress() noexcept;

namespace session {

// The session's side. A phase opens the host's status window with its
// title; every kProgressStep blocks the window gets a line "K of N
// blocks", and the phase's end closes it.
inline constexpr std::size_t kProgressStep = 100;
void BeginRunPhase(const char* phase, std::size_t total);
void RunBlocksDone(std::size_t done);
void RunBlocksSaved(std::size_t saved);
void EndRunPhase();
// Called once per run, before anything else: forgets the last run's figures.
void ResetRunProgress();
// Notes that the run stops at a request.
void MarkRunInterrupted();
// Notes the basis the run proposes on.
void SetRunBasis(int basis);

}  // namespace session
}  // namespace blockmap

#endif  // BLOCKMAP_SESSION_RUN_CONTROL_H_
