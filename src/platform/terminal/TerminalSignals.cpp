#include "platform/terminal/TerminalSignals.h"

#include <csignal>
#include <cstddef>
#include <iterator>

namespace tarnwell {

namespace {

// A signal handler reaches nothing but globals: whether an interrupt came,
// and the one terminal mode to put back before a termination. Written only
// while no handler of ours is installed.
volatile std::sig_atomic_t gInterrupted = 0;
int gRestoreFd = -1;
termios gRestoreMode{};

constexpr int kTerminations[] = {SIGTERM, SIGHUP, SIGQUIT};

extern "C" void OnInterrupt(int) { gInterrupted = 1; }

extern "C" void OnTermination(int signal) {
  if (gRestoreFd >= 0) tcsetattr(gRestoreFd, TCSANOW, &gRestoreMode);
  // The default action then ends the process as the signal meant.
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  sigaction(signal, &fallback, nullptr);
  raise(signal);
}

void Install(int signal, void (*handler)(int), struct sigaction& previous) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  // No SA_RESTART: a wait for a key returns, so the interrupt is seen at once.
  action.sa_flags = 0;
  sigaction(signal, &action, &previous);
  // A signal the caller chose to ignore (nohup, a background job) stays ignored.
  if (previous.sa_handler == SIG_IGN) sigaction(signal, &previous, nullptr);
}

}  // namespace

TerminalSignalScope::TerminalSignalScope(int fd, std::optional<termios> mode) {
  gInterrupted = 0;
  gRestoreFd = mode ? fd : -1;
  if (mode) gRestoreMode = *mode;
  Install(SIGINT, OnInterrupt, previousInterrupt_);
  for (std::size_t i = 0; i < std::size(kTerminations); ++i) {
    Install(kTerminations[i], OnTermination, previousTermination_[i]);
  }
}

TerminalSignalScope::~TerminalSignalScope() {
  sigaction(SIGINT, &previousInterrupt_, nullptr);
  for (std::size_t i = 0; i < std::size(kTerminations); ++i) {
    sigaction(kTerminations[i], &previousTermination_[i], nullptr);
  }
  gRestoreFd = -1;
  gInterrupted = 0;
}

bool TerminalSignalScope::TakeInterrupt() noexcept {
  if (gInterrupted == 0) return false;
  gInterrupted = 0;
  return true;
}

}  // namespace tarnwell
