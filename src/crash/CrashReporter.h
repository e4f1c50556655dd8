#pragma once

#include <atomic>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "crash/FallbackReport.h"
#include "crash/HandlerLink.h"

namespace tarnwell {

class FreezeWatchdog;
class FatalSignalGuard;

// The crash reporter's in-process side. Created first thing in main, it
// starts the handler process beside the executable (tarnwell-crashhandler),
// captures the stack of every C++ throw, and catches fatal signals and
// std::terminate. The handler process does the work: attaching, unwinding,
// the report, its file and the boxes. Without a handler the program saves
// a minimal report of its own.
class CrashReporter {
 public:
  // arguments: the program's command line as started, for a restart.
  explicit CrashReporter(const std::vector<std::string>& arguments);
  ~CrashReporter();
  CrashReporter(const CrashReporter&) = delete;
  CrashReporter& operator=(const CrashReporter&) = delete;

  // Starts the freeze watch on the calling (GUI) thread. The watch must be
  // released before the application object.
  std::unique_ptr<FreezeWatchdog> WatchGuiThread();

  // Reports an exception that escaped the update check and returns the exit
  // code (never 0). Call only after the workflow is released, so no dialog of
  // it is left on screen.
  int ReportUnhandledException(const std::exception_ptr& failure) noexcept;

  // True once a freeze was reported: the run then ends non-zero even when
  // the user chose to continue and the check finished.
  bool FailureReported() const noexcept { return failureReported_.load(); }

  // Where the program's dialogs go, so that the boxes go there too.
  void SetFrontEnd(BoxFrontEnd frontEnd) noexcept { link_.SetFrontEnd(frontEnd); }

  // For the signal and terminate handlers.
  HandlerLink& Link() noexcept { return link_; }
  const FallbackReport& Fallback() const noexcept { return fallback_; }

 private:
  bool ReportFreeze() noexcept;

  HandlerLink link_;
  FallbackReport fallback_;
  std::unique_ptr<FatalSignalGuard> signals_;
  std::atomic<bool> failureReported_{false};
};

}  // namespace tarnwell
