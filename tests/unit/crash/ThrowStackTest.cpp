// Throw stacks: captured at the throw, for our exceptions and the C++
// library's alike, and not hidden by exceptions thrown during unwinding.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <vector>

#include "crash/ThrowStack.h"
#include "utils/Exception.h"

namespace tarnwell {
namespace {

TARNWELL_EXCEPTION(ESampleError, Exception);

[[gnu::noinline]] void ThrowSample() { throw ESampleError("sample"); }

// Throws and catches an exception of its own when destroyed, as during unwinding.
struct NoisyGuard {
  ~NoisyGuard() {
    try {
      throw std::runtime_error("inner");
    } catch (const std::exception&) {
    }
  }
};

[[gnu::noinline]] void ThrowSamplePastNoisyGuard() {
  const NoisyGuard guard;
  ThrowSample();
}

std::string ModuleOf(std::uint64_t returnAddress) {
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(returnAddress - 1), &info) == 0 || info.dli_fname == nullptr) return "";
  return std::filesystem::path(info.dli_fname).filename().string();
}

// True when the return address lies in the function, as far as code size goes.
bool Inside(std::uint64_t returnAddress, void (*function)()) {
  const auto start = reinterpret_cast<std::uint64_t>(function);
  return returnAddress > start && returnAddress - start < 4096;
}

std::vector<std::uint64_t> StackOfCaught(void (*thrower)()) {
  try {
    thrower();
  } catch (const std::exception& e) {
    return ThrowStackOf(dynamic_cast<const void*>(&e));
  }
  return {};
}

TEST(ThrowStackTest, OurThrowStartsInTheThrowingFunction) {
  PrepareThrowStackCapture();
  const auto frames = StackOfCaught(ThrowSample);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(Inside(frames.front(), ThrowSample));
  EXPECT_EQ(ModuleOf(frames.front()), std::filesystem::read_symlink("/proc/self/exe").filename().string());
}

TEST(ThrowStackTest, ALibraryThrowIsCapturedInsideTheLibrary) {
  const auto frames = StackOfCaught([] {
    const std::vector<int> empty;
    (void)empty.at(1);
  });
  ASSERT_FALSE(frames.empty());
  EXPECT_NE(ModuleOf(frames.front()).find("libstdc++"), std::string::npos) << ModuleOf(frames.front());
}

TEST(ThrowStackTest, AnExceptionCaughtDuringUnwindingDoesNotHideTheOneInFlight) {
  const auto frames = StackOfCaught(ThrowSamplePastNoisyGuard);
  ASSERT_GE(frames.size(), 2u);
  EXPECT_TRUE(Inside(frames[0], ThrowSample));
  EXPECT_TRUE(Inside(frames[1], ThrowSamplePastNoisyGuard));
}

TEST(ThrowStackTest, NothingIsFoundForAnObjectThatWasNeverThrown) {
  const int notThrown = 0;
  EXPECT_TRUE(ThrowStackOf(&notThrown).empty());
}

}  // namespace
}  // namespace tarnwell
