#include "crash/ThrowStack.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <cstdlib>
#include <typeinfo>

namespace tarnwell {

namespace {

constexpr std::size_t kFrames = 64;
constexpr std::size_t kRemembered = 8;
// Room for the capture's own frames (a sanitizer's backtrace adds one more).
constexpr std::size_t kOwnFramesRoom = 4;

struct CapturedThrow {
  const void* object = nullptr;
  int first = 0;  // the thrower's frame: the ones before are the capture's own
  int count = 0;
  std::array<void*, kFrames + kOwnFramesRoom> frames{};
};

// Per thread, the last few throws: a destructor may throw and catch during
// unwinding, and that must not hide the stack of the exception in flight.
// Thread-local, fixed size: capturing must not allocate or lock.
struct ThrowRing {
  std::array<CapturedThrow, kRemembered> entries{};
  std::size_t next = 0;
};
thread_local ThrowRing ring;

using CxaThrow = void (*)(void*, std::type_info*, void (*)(void*));

CxaThrow RealCxaThrow() {
  static const CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

// thrower: the return address into the code that threw.
[[gnu::noinline]] void Capture(const void* object, const void* thrower) {
  CapturedThrow& slot = ring.entries[ring.next];
  ring.next = (ring.next + 1) % kRemembered;
  slot.object = object;
  slot.count = backtrace(slot.frames.data(), static_cast<int>(slot.frames.size()));
  slot.first = 0;
  for (int i = 0; i < slot.count && i < static_cast<int>(kOwnFramesRoom); ++i) {
    if (slot.frames[static_cast<std::size_t>(i)] == thrower) {
      slot.first = i;
      break;
    }
  }
}

std::vector<std::uint64_t> FramesOf(const CapturedThrow& entry) {
  std::vector<std::uint64_t> frames;
  for (int i = entry.first; i < entry.count; ++i) {
    frames.push_back(reinterpret_cast<std::uint64_t>(entry.frames[static_cast<std::size_t>(i)]));
  }
  return frames;
}

}  // namespace

void PrepareThrowStackCapture() {
  std::array<void*, 2> warmUp{};
  backtrace(warmUp.data(), static_cast<int>(warmUp.size()));
  (void)RealCxaThrow();
}

std::vector<std::uint64_t> ThrowStackOf(const void* thrownObject) {
  for (std::size_t i = 0; i < kRemembered; ++i) {
    // Newest first: an address can be reused by a later exception.
    const CapturedThrow& entry = ring.entries[(ring.next + kRemembered - 1 - i) % kRemembered];
    if (entry.count == 0) continue;
    if (thrownObject == nullptr || entry.object == thrownObject) return FramesOf(entry);
  }
  return {};
}

}  // namespace tarnwell

// Interposes the C++ runtime's throw for the whole process (the executable
// exports it, so the shared libraries' throws come here too), then hands on
// to the next definition: the sanitizer's when there is one, else the runtime's.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  tarnwell::Capture(object, __builtin_return_address(0));
  const tarnwell::CxaThrow real = tarnwell::RealCxaThrow();
  if (real == nullptr) std::abort();
  real(object, type, destructor);
  __builtin_unreachable();
}
