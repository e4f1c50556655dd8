#pragma once

#include <windows.h>

#include <mutex>
#include <vector>

namespace tarnwell {

// The program's threads that the handler holds suspended while it works on
// one request, kept where the handler's own time limit can reach them:
// Windows leaves a thread suspended after the process that suspended it has
// gone, so a handler that gives up must first let them run on, or the
// program would stay frozen for good.
class SuspensionLedger {
 public:
  SuspensionLedger() = default;
  SuspensionLedger(const SuspensionLedger&) = delete;
  SuspensionLedger& operator=(const SuspensionLedger&) = delete;

  // Suspends thread and keeps it until ResumeAll; false when it could not be suspended.
  bool Suspend(HANDLE thread);
  // Lets every kept thread run on, each once, and forgets them.
  void ResumeAll();
  // Lets one kept thread run on for a moment, then suspends it again.
  void RunBriefly(HANDLE thread, DWORD milliseconds);
  // For the handler's own limit, from its own thread: lets every kept thread
  // run on and ends the handler, with nothing suspended after the resume.
  // Says so on stderr, when there is one.
  [[noreturn]] void ResumeAllAndEndHandler() noexcept;

 private:
  std::mutex mutex_;
  std::vector<HANDLE> threads_;  // owned by whoever suspended them through this ledger
};

}  // namespace tarnwell
