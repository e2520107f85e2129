// What a person sees of a long mapping run on the command line: SIGINT and
// SIGTERM ask the session to stop after the batch in hand (a second one
// stops the command at once), and a progress line on a terminal.
#ifndef BLOCKMAP_CLI_RUN_SIGNALS_H_
#define BLOCKMAP_CLI_RUN_SIGNALS_H_

#include <signal.h>

#include <chrono>
#include <string>

namespace blockmap_cli {

// Exit status of a run stopped by a signal (as a shell reports SIGINT).
inline constexpr int kExitInterrupted = 130;

// While alive, SIGINT and SIGTERM request the session's interruption
// (session/run_control.h); the request is cleared when it is made and
// when it ends. The handlers before it come back afterwards.
class InterruptOnSignals {
 public:
  InterruptOnSignals();
  ~InterruptOnSignals();
  InterruptOnSignals(const InterruptOnSignals&) = delete;
  InterruptOnSignals& operator=(const InterruptOnSignals&) = delete;

 private:
  struct sigaction old_int_ {};
  struct sigaction old_term_ {};
};

// While alive and standard error is a terminal, the host's status window
// is a progress line on it: the run's phase, blocks done, rate and time
// left, shown once the run has taken `delay` and redrawn at most a few
// times a second; the line is cleared when a phase ends.
class ProgressLine {
 public:
  explicit ProgressLine(std::chrono::milliseconds delay = std::chrono::milliseconds(1500));
  ~ProgressLine();
  ProgressLine(const ProgressLine&) = delete;
  ProgressLine& operator=(const ProgressLine&) = delete;

 private:
  void Show(int line);
  void Clear();

  using Clock = std::chrono::steady_clock;
  bool on_terminal_ = false;
  std::chrono::milliseconds delay_;
  Clock::time_point run_start_, phase_start_, last_drawn_;
  bool drawn_ = false;
};

// "about 3 min left" and the like, for `seconds` to go.
std::string TimeLeftText(double seconds);

}  // namespace blockmap_cli

#endif  // BLOCKMAP_CLI_RUN_SIGNALS_H_
