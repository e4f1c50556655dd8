// Throw stacks: captured at the throw, for our exceptions and the C++
// library's alike, not hidden by exceptions thrown during unwinding, and
// held exactly as long as the exception object.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <thread>
#include <vector>

#include "crash/ThrowStack.h"
#include "utils/Exception.h"
#include "utils/ThrownFailure.h"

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

[[gnu::noinline]] std::exception_ptr MakeSampleFailure() { return ThrownFailure(ESampleError("made")); }

const void* ObjectOf(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return dynamic_cast<const void*>(&e);
  }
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

TEST(ThrowStackTest, AFailureMadeWithoutAThrowStartsWhereItWasMadeAndForgetsItWhenFreed) {
  std::exception_ptr failure = MakeSampleFailure();
  const void* object = ObjectOf(failure);
  const auto frames = ThrowStackOf(object);
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(Inside(frames.front(), reinterpret_cast<void (*)()>(MakeSampleFailure)));
  failure = nullptr;
  EXPECT_TRUE(ThrowStackOf(object).empty());
}

// The fault this guards against: a failure made in the memory of a freed
// one showed the freed one's throw.
TEST(ThrowStackTest, AnObjectInTheMemoryOfAFreedExceptionHasNoStaleStack) {
  const void* freed = nullptr;
  try {
    ThrowSample();
  } catch (const std::exception& e) {
    freed = dynamic_cast<const void*>(&e);
  }
  std::vector<std::exception_ptr> made;
  for (int i = 0; i < 16 && (made.empty() || ObjectOf(made.back()) != freed); ++i) {
    made.push_back(std::make_exception_ptr(ESampleError("not thrown")));
  }
  if (ObjectOf(made.back()) != freed) GTEST_SKIP() << "the allocator does not reuse freed exception memory here";
  EXPECT_TRUE(ThrowStackOf(freed).empty());
}

TEST(ThrowStackTest, AnExceptionHandedToAnotherThreadKeepsItsStack) {
  std::exception_ptr failure;
  std::thread([&failure] {
    try {
      ThrowSample();
    } catch (...) {
      failure = std::current_exception();
    }
  }).join();
  const auto frames = ThrowStackOf(ObjectOf(failure));
  ASSERT_FALSE(frames.empty());
  EXPECT_TRUE(Inside(frames.front(), ThrowSample));
}

}  // namespace
}  // namespace tarnwell
