#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "crash/common/FreezeTimeout.h"

class QObject;

namespace tarnwell {

// Watches the GUI thread for freezes. The GUI thread counts every event that
// it handles; the watchdog posts it one now and then, so an idle thread that
// still handles its messages counts too. When the count has not moved for
// the timeout, report runs on the watchdog's own thread; it returns true to
// go on watching (a later freeze is reported again).
class FreezeWatchdog {
 public:
  // Watches the calling thread, which must be the QCoreApplication's; busy
  // tells when a report is already under way (the count may stand still then).
  FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report, std::function<bool()> busy);
  // Stops and joins the watchdog thread. Destroy it before the application object.
  ~FreezeWatchdog();
  FreezeWatchdog(const FreezeWatchdog&) = delete;
  FreezeWatchdog& operator=(const FreezeWatchdog&) = delete;

 private:
  void Run();

  const std::chrono::milliseconds timeout_;
  std::function<bool()> report_;
  std::function<bool()> busy_;
  std::atomic<std::uint64_t> handled_{0};
  std::atomic<bool> pingPending_{false};
  std::unique_ptr<QObject> receiver_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace tarnwell
