/*
 * Lets a person stop a long run and watch its progress on stderr. InterruptOnSignals swaps in a
 * handler for its lifetime that turns SIGINT and SIGTERM into a stop request kept by the session.
 * ProgressLine listens to the host's status messages, but uses them mainly as a cue to redraw: the
 * figures come from the session's run progress.
 */
#include "cli/run_signals.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <iostream>

#include "host/services.h"
#include "session/run_control.h"

namespace blockmap_cli {

namespace {

// The first signal asks the session to stop; a second one, when the person
// will not wait for the batch in hand, takes the signal's own way out. A
// write(2) is all a handler may print.
extern "C" void OnStopSignal(int signal_number) {
  // The two signals share one flag, so SIGTERM after SIGINT counts as the second. The raised
  // signal stays pending while its own handler runs and takes its default action once the handler
  // returns.
  if (blockmap::InterruptionRequested()) {
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
    return;
  }
  blockmap::RequestInterruption();
  static const char kNote[] =
      "\nblockmap: stopping after the blocks in hand (once more stops at once)\n";
  const ssize_t ignored = ::write(STDERR_FILENO, kNote, sizeof kNote - 1);
  (void)ignored;
}

}  // namespace

InterruptOnSignals::InterruptOnSignals() {
  // Drops a stop request left from before, which would otherwise make the first signal act as the
  // second.
  blockmap::ClearInterruption();
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a prompt waiting for a line gives up at once.
  action.sa_flags = 0;
  sigaction(SIGINT, &action, &old_int_);
  sigaction(SIGTERM, &action, &old_term_);
}

InterruptOnSignals::~InterruptOnSignals() {
  sigaction(SIGINT, &old_int_, nullptr);
  sigaction(SIGTERM, &old_term_, nullptr);
  blockmap::ClearInterruption();
}

std::string TimeLeftText(double seconds) {
  // The negated test also catches NaN, which fails every comparison.
  if (!(seconds >= 0) || std::isinf(seconds)) return "";
  const long s = std::lround(seconds);
  if (s < 60) return "about " + std::to_string(s < 1 ? 1 : s) + " s left";
  if (s < 3600) return "about " + std::to_string((s + 30) / 60) + " min left";
  // Minutes are rounded to the nearest: 90 s gives "about 2 min left", 5400 s gives "about 1 h 30
  // min left".
  return "about " + std::to_string(s / 3600) + " h " + std::to_string((s % 3600 + 30) / 60) +
         " min left";
}

ProgressLine::ProgressLine(std::chrono::milliseconds delay)
    : on_terminal_(isatty(STDERR_FILENO) == 1), delay_(delay), run_start_(Clock::now()) {
  phase_start_ = run_start_;
  // Off a terminal no sink is installed, so Show is not called from here and the destructor leaves
  // the sink alone.
  if (!on_terminal_) return;
  host::SetStatusSink([this](int, int line, const std::string&) { Show(line); });
}

ProgressLine::~ProgressLine() {
  if (!on_terminal_) return;
  Clear();
  host::SetStatusSink(nullptr);
}

void ProgressLine::Show(int line) {
  const Clock::time_point now = Clock::now();
  if (line == kStatusLineTitle) {
    // A new title restarts the clock for the rate, while the initial delay keeps counting from the
    // start of the run.
    phase_start_ = now;
    return;
  }
  if (line == kStatusLineClosed) {
    Clear();
    return;
  }
  const blockmap::RunProgress& p = blockmap::CurrentRunProgress();
  if (p.total == 0 || now - run_start_ < delay_) return;
  if (drawn_ && now - last_drawn_ < std::chrono::milliseconds(200)) return;
  // With 40 of 100 blocks done after 20 s, the rate is 2 blocks/s and the 60 left give "about 30 s
  // left".
  const double seconds = std::chrono::duration<double>(now - phase_start_).count();
  const double rate = seconds > 0 ? static_cast<double>(p.done) / seconds : 0;
  std::string text = std::string(p.phase) + ": " + std::to_string(p.done) + " of " +
                     std::to_string(p.total) + " blocks";
  if (rate > 0) {
    text += ", " + std::to_string(std::lround(rate)) + " blocks/s";
    const std::string left = TimeLeftText(static_cast<double>(p.total - p.done) / rate);
    if (!left.empty()) text += ", " + left;
  }
  std::cerr << "\r\033[K" << text << std::flush;
  drawn_ = true;
  last_drawn_ = now;
}

void ProgressLine::Clear() {
  if (!drawn_) return;
  std::cerr << "\r\033[K" << std::flush;
  drawn_ = false;
}

}  // namespace blockmap_cli
