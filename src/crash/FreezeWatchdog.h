#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "crash/common/FreezeWatch.h"

class QObject;

namespace tarnwell {

// Watches the GUI thread for freezes (crash/common/FreezeWatch.h), with Qt
// events as the pings: an object of the GUI thread's counts those it handles.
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
  std::unique_ptr<QObject> receiver_;
  std::optional<FreezeWatch> watch_;  // after the receiver, which it posts to, and gone before it
};

}  // namespace tarnwell
