// A stack overflow on a thread other than the main one still reaches the
// fatal signal handler, which runs on the thread's alternate stack.
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <thread>

#include "crash/ThreadSignalStack.h"

namespace tarnwell {
namespace {

constexpr int kHandled = 42;

// Never a tail call: the frame is still needed after the call returns. The
// stop is never reached; it only keeps the compiler from refusing the loop.
[[gnu::noinline]] int Recurse(int depth, const volatile int& stop) {
  volatile char frame[512];
  frame[0] = static_cast<char>(depth);
  if (depth == stop) return 0;
  return Recurse(depth + 1, stop) + frame[0];
}

void ExitHandled(int) { ::_exit(kHandled); }

TEST(ThreadSignalStackDeathTest, AStackOverflowOnAnotherThreadReachesTheHandler) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        PrepareThreadSignalStacks();
        struct sigaction action {};
        action.sa_handler = ExitHandled;
        action.sa_flags = SA_ONSTACK;
        ::sigemptyset(&action.sa_mask);
        ::sigaction(SIGSEGV, &action, nullptr);
        const volatile int never = -1;
        std::thread([&never] { (void)Recurse(0, never); }).join();
      },
      testing::ExitedWithCode(kHandled), "");
}

}  // namespace
}  // namespace tarnwell
