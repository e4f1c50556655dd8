#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnwell {

// The freeze watch's rule, the same on every platform. On a thread of its
// own it posts the GUI thread a ping now and then (post; one at a time, until
// the GUI thread says it has handled it), so an idle GUI thread that still
// handles its messages counts as alive. When the count of pings handled has
// not moved for the timeout, and no report is under way (busy), it runs
// report there; true goes on watching, and a later freeze is reported again.
// What carries the pings is the platform's.
class FreezeWatch {
 public:
  struct Calls {
    std::function<bool()> post;       // posts one ping; false when it could not
    std::function<bool()> report;     // reports the freeze; true to go on watching
    std::function<bool()> busy;       // whether a report is under way already
    std::function<void()> onThread;   // first thing on the watch's thread (to name it)
  };

  // Starts the thread.
  FreezeWatch(std::chrono::milliseconds timeout, Calls calls);
  // Stops and joins it.
  ~FreezeWatch();
  FreezeWatch(const FreezeWatch&) = delete;
  FreezeWatch& operator=(const FreezeWatch&) = delete;

  // From the GUI thread, for each ping it handles.
  void PingHandled() noexcept;

 private:
  void Run();

  const std::chrono::milliseconds timeout_;
  Calls calls_;
  std::atomic<std::uint64_t> handled_{0};
  std::atomic<bool> pingPending_{false};
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

// FreezeTimeout, or the shorter time in ms that TARNWELL_FREEZE_TIMEOUT_MS
// gives (for tests and administrators); longer or malformed values are ignored.
std::chrono::milliseconds FreezeTimeoutFromEnvironment();

}  // namespace tarnwell
