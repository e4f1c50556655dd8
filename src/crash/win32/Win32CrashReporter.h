#pragma once

#include <windows.h>

#include <atomic>
#include <exception>
#include <memory>

#include "crash/common/CrashRequest.h"
#include "crash/win32/HandlerPipe.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

class FreezeWatchdog;

// The crash reporter's side in the program on Windows. From construction to
// destruction: the handler process runs beside the program
// (tarnwell-crashhandler.exe from the program's own folder), and structured
// exceptions (a fault in the program's own code at once, any other when no
// one handles it) and std::terminate are reported through it, then end the
// process with the exception's code. Without a handler, or when it does not
// answer, the program's own minimal report and a message box stand in.
class Win32CrashReporter {
 public:
  Win32CrashReporter();
  ~Win32CrashReporter();
  Win32CrashReporter(const Win32CrashReporter&) = delete;
  Win32CrashReporter& operator=(const Win32CrashReporter&) = delete;

  // Starts the freeze watch on the calling (GUI) thread; nullptr when the
  // system cannot. Release it on that thread, before reporting an exception.
  std::unique_ptr<FreezeWatchdog> WatchGuiThread() noexcept;

  // An exception that escaped the check, after the workflow has been
  // released: reported, and the exit code returned (never 0).
  int ReportUnhandledException(const std::exception_ptr& failure) noexcept;

  // True once a freeze was reported: the run then ends non-zero even when
  // the user chose to continue and the check finished.
  bool FailureReported() const noexcept { return failureReported_.load(); }

  // Reports a structured exception, from the failing thread; a thread of the
  // reporter's own asks, so that a thread without stack left is reported too.
  [[noreturn]] void ReportFault(const EXCEPTION_POINTERS& fault) noexcept;
  [[noreturn]] void ReportTerminate() noexcept;

  bool InOwnCode(const void* address) const noexcept;

 private:
  static DWORD WINAPI FaultThread(void* reporter);
  void AskForFault() noexcept;
  // From the freeze watch's thread: true to go on watching (the user chose
  // to continue); otherwise the process ends here.
  bool ReportFreeze() noexcept;

  HandlerPipe handler_;
  const unsigned char* imageStart_ = nullptr;
  const unsigned char* imageEnd_ = nullptr;
  // Filled before any fault, so that reporting one allocates nothing.
  std::unique_ptr<CrashRequest> faultRequest_ = std::make_unique<CrashRequest>();
  const EXCEPTION_POINTERS* fault_ = nullptr;
  DWORD faultThreadId_ = 0;
  std::atomic<DWORD> reporting_{0};  // the thread whose fault is reported
  UniqueHandle faultRaised_;
  UniqueHandle faultReported_;
  UniqueHandle faultThread_;
  void* vectoredHandler_ = nullptr;
  LPTOP_LEVEL_EXCEPTION_FILTER previousFilter_ = nullptr;
  std::terminate_handler previousTerminate_ = nullptr;
  DWORD guiThread_ = 0;
  std::atomic<bool> failureReported_{false};
};

}  // namespace tarnwell
