#pragma once

#include <windows.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "platform/win32/Win32Handles.h"

namespace tarnwell {

// Watches the GUI thread for freezes on Windows. A window of the GUI thread's
// own, for messages only, counts the pings it handles; the watchdog, on a
// thread of its own, posts it one now and then, so an idle thread that still
// handles its messages counts too. When the count has not moved for the
// timeout, report runs on the watchdog's thread; it returns true to go on
// watching (a later freeze is reported again).
class FreezeWatchdog {
 public:
  // Watches the calling thread; busy tells when a report is already under
  // way (the count may stand still then). Throws when the system cannot make
  // the window or the thread.
  FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report, std::function<bool()> busy);
  // Stops and joins the watchdog's thread; on the thread it watches.
  ~FreezeWatchdog();
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

 private:
  static LRESULT CALLBACK ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void Run();

  const std::chrono::milliseconds timeout_;
  std::function<bool()> report_;
  std::function<bool()> busy_;
  std::atomic<std::uint64_t> handled_{0};
  std::atomic<bool> pingPending_{false};
  UniqueWindow receiver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tarnwell
