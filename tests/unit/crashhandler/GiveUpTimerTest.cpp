// The handler's own limit until its box is up.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

#include "crashhandler/GiveUpTimer.h"

namespace tarnwell {
namespace {

using namespace std::chrono_literals;

TEST(GiveUpTimer, GivesUpOnlyWhenNotDisarmedInTime) {
  std::promise<void> gaveUp;
  {
    const GiveUpTimer timer(10ms, [&] { gaveUp.set_value(); });
    EXPECT_EQ(gaveUp.get_future().wait_for(10s), std::future_status::ready);
  }

  // Disarmed: no giving up, and the end does not wait out the limit.
  std::atomic<bool> called{false};
  const auto start = std::chrono::steady_clock::now();
  {
    GiveUpTimer timer(1h, [&] { called = true; });
    timer.Disarm();
  }
  EXPECT_FALSE(called);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace tarnwell
