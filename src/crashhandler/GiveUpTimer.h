#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tarnwell {

// Calls giveUp on a thread of its own when it is not disarmed within limit.
// The handler arms one for each request until its box is up: the program is
// stopped while its report is built and cannot end a hung wait itself.
class GiveUpTimer {
 public:
  GiveUpTimer(std::chrono::milliseconds limit, std::function<void()> giveUp);
  // Disarms and waits for the thread.
  ~GiveUpTimer();
  GiveUpTimer(const GiveUpTimer&) = delete;
  GiveUpTimer& operator=(const GiveUpTimer&) = delete;

  void Disarm();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool disarmed_ = false;
  std::thread thread_;
};

// What the handler does when its box is not up in time: says so on stderr and
// ends at once. The kernel then lets the program go on, which sees the link
// closed and writes its own report.
[[noreturn]] void EndHandlerGivenUp() noexcept;

}  // namespace tarnwell
