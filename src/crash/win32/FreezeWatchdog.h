#pragma once

#include <windows.h>

#include <chrono>
#include <functional>
#include <optional>

#include "crash/common/FreezeWatch.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

// Watches the GUI thread for freezes on Windows (crash/common/FreezeWatch.h),
// with window messages as the pings: a window of the GUI thread's own, for
// messages only, counts those it handles, in whichever loop dispatches them.
class FreezeWatchdog {
 public:
  // Watches the calling thread; busy tells when a report is already under
  // way (the count may stand still then). Throws when the system cannot make
  // the window or the thread.
  FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report, std::function<bool()> busy);
  // Stops and joins the watch's thread; on the thread it watches.
  ~FreezeWatchdog();
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

 private:
  static LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  UniqueWindow receiver_;
  std::optional<FreezeWatch> watch_;  // after the window, which it posts to, and gone before it
};

}  // namespace tarnwell
