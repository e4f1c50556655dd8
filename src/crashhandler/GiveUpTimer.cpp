#include "crashhandler/GiveUpTimer.h"

#include <unistd.h>

#include <cstdlib>

namespace tarnwell {

GiveUpTimer::GiveUpTimer(std::chrono::milliseconds limit, std::function<void()> giveUp) {
  // Started last, once every member it reads exists.
  thread_ = std::thread([this, limit, giveUp = std::move(giveUp)] {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_for(lock, limit, [this] { return disarmed_; })) giveUp();
  });
}

GiveUpTimer::~GiveUpTimer() {
  Disarm();
  thread_.join();
}

void GiveUpTimer::Disarm() {
  {
    const std::lock_guard lock(mutex_);
    disarmed_ = true;
  }
  changed_.notify_all();
}

void EndHandlerGivenUp() noexcept {
  // Only what is safe while other threads may hold any lock: no stdio, no exit handlers.
  static constexpr char kText[] = "tarnwell-crashhandler: the box was not up in time; giving up\n";
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, kText, sizeof kText - 1);
  ::_exit(EXIT_FAILURE);
}

}  // namespace tarnwell
