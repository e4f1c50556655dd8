/*
 * Detects a stalled GUI thread by the count of pings it has handled. The watch thread posts pings
 * and compares the count at each interval, while PingHandled updates the shared atomics without
 * taking the mutex, which guards stop_.
 */
#include "crash/common/FreezeWatch.h"

#include <algorithm>
#include <utility>

#include "crash/common/CrashSettings.h"
#include "utils/ShorterLimit.h"

namespace tarnwell {

// thread_ is declared last, so everything Run uses is initialised before the thread starts.
FreezeWatch::FreezeWatch(std::chrono::milliseconds timeout, Calls calls)
    : timeout_(timeout), calls_(std::move(calls)), thread_([this] { Run(); }) {}

FreezeWatch::~FreezeWatch() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void FreezeWatch::PingHandled() noexcept {
  handled_.fetch_add(1);
  pingPending_.store(false);
}

void FreezeWatch::Run() {
  if (calls_.onThread) calls_.onThread();
  using Clock = std::chrono::steady_clock;
  // A tenth of the timeout, kept within 10 ms and 1 s: 300000 ms gives 1000, 50 ms gives 10.
  const auto interval = std::clamp(timeout_ / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  std::uint64_t lastCount = handled_.load();
  auto lastChange = Clock::now();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
    // A ping the GUI thread has not handled yet stays the one that counts.
    if (!pingPending_.exchange(true) && !calls_.post()) pingPending_.store(false);
    const std::uint64_t count = handled_.load();
    if (count != lastCount || calls_.busy()) {
      lastCount = count;
      lastChange = Clock::now();
      continue;
    }
    if (Clock::now() - lastChange < timeout_) continue;
    // Unlocked so that the destructor can set stop_ during a long report; its join still waits for
    // report to return.
    lock.unlock();
    const bool goOn = calls_.report();
    lock.lock();
    if (!goOn) return;
    // A fresh start, so the time spent in report does not count towards the next freeze.
    lastCount = handled_.load();
    lastChange = Clock::now();
  }
}

std::chrono::milliseconds FreezeTimeoutFromEnvironment() {
  const std::chrono::milliseconds standard(crashsettings::FreezeTimeout);
  return std::chrono::milliseconds(
      ShorterLimitFromEnvironment("TARNWELL_FREEZE_TIMEOUT_MS", standard.count()).value_or(standard.count()));
}

}  // namespace tarnwell
