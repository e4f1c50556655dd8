#pragma once

#include <csignal>
#include <cstddef>
#include <exception>
#include <memory>

namespace tarnwell {

class CrashReporter;

// Hands fatal signals (SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT) and
// std::terminate to the crash reporter, then lets the process end with the
// signal's usual status. The signal handler runs on an alternate stack (a
// stack overflow leaves no room on the thread's own; this one is the main
// thread's, ThreadSignalStack gives every other thread its own) and makes only
// async-signal-safe calls. One guard per process; it restores the previous
// handlers when destroyed.
class FatalSignalGuard {
 public:
  explicit FatalSignalGuard(CrashReporter& reporter);
  ~FatalSignalGuard();
  FatalSignalGuard(const FatalSignalGuard&) = delete;
  FatalSignalGuard& operator=(const FatalSignalGuard&) = delete;

 private:
  static constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
  std::unique_ptr<std::byte[]> alternateStack_;
  stack_t previousStack_{};
  struct sigaction previous_[sizeof kSignals / sizeof kSignals[0]]{};
  std::terminate_handler previousTerminate_ = nullptr;
};

}  // namespace tarnwell
