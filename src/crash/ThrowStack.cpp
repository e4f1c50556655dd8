#include "crash/ThrowStack.h"

#include <dlfcn.h>
#include <execinfo.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <typeinfo>

namespace tarnwell {

namespace {

constexpr std::size_t kFrames = 64;
// Exceptions alive at once, each with its record; beyond that a throw goes
// unrecorded rather than taking a live exception's record.
constexpr std::size_t kRecords = 64;
// Room for the capture's own frames (a sanitizer's backtrace adds one more).
constexpr std::size_t kOwnFramesRoom = 4;

using Destructor = void (*)(void*);

enum class RecordState { Free, Writing, Held };

struct CapturedThrow {
  std::atomic<RecordState> state{RecordState::Free};
  std::atomic<const void*> object{nullptr};
  Destructor destructor = nullptr;
  int first = 0;  // the thrower's frame: the ones before are the capture's own
  int count = 0;
  std::array<void*, kFrames + kOwnFramesRoom> frames{};
};

// One record per live exception, held from its throw until the object is
// destroyed, so that memory reused by a later exception can never show an
// earlier throw's stack. Process-wide rather than per thread: an exception
// may be reported or freed on another thread than the one that threw it.
// Fixed size and lock-free: capturing must not allocate or lock.
std::array<CapturedThrow, kRecords> records;

using CxaThrow = void (*)(void*, std::type_info*, Destructor);

CxaThrow RealCxaThrow() {
  static const CxaThrow real = reinterpret_cast<CxaThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
  return real;
}

CapturedThrow* RecordOf(const void* object) {
  for (CapturedThrow& record : records) {
    if (record.state.load(std::memory_order_acquire) == RecordState::Held &&
        record.object.load(std::memory_order_relaxed) == object) {
      return &record;
    }
  }
  return nullptr;
}

// thrower: the return address into the code that threw. False when every
// record is taken.
[[gnu::noinline]] bool Capture(const void* object, Destructor destructor, const void* thrower) {
  for (CapturedThrow& record : records) {
    RecordState expected = RecordState::Free;
    if (!record.state.compare_exchange_strong(expected, RecordState::Writing, std::memory_order_acquire)) continue;
    record.object.store(object, std::memory_order_relaxed);
    record.destructor = destructor;
    record.count = backtrace(record.frames.data(), static_cast<int>(record.frames.size()));
    record.first = 0;
    for (int i = 0; i < record.count && i < static_cast<int>(kOwnFramesRoom); ++i) {
      if (record.frames[static_cast<std::size_t>(i)] == thrower) {
        record.first = i;
        break;
      }
    }
    record.state.store(RecordState::Held, std::memory_order_release);
    return true;
  }
  return false;
}

// Stands in for the thrown object's destructor: the runtime calls it when
// the last reference to the exception goes, just before the memory is freed.
void DestroyRecorded(void* object) {
  Destructor destructor = nullptr;
  if (CapturedThrow* record = RecordOf(object)) {
    destructor = record->destructor;
    record->object.store(nullptr, std::memory_order_relaxed);
    record->state.store(RecordState::Free, std::memory_order_release);
  }
  if (destructor != nullptr) destructor(object);
}

}  // namespace

void PrepareThrowStackCapture() {
  std::array<void*, 2> warmUp{};
  backtrace(warmUp.data(), static_cast<int>(warmUp.size()));
  (void)RealCxaThrow();
}

std::vector<std::uint64_t> ThrowStackOf(const void* thrownObject) {
  if (thrownObject == nullptr) return {};
  // The caller holds the exception, so its record stays as it is meanwhile.
  const CapturedThrow* record = RecordOf(thrownObject);
  if (record == nullptr) return {};
  std::vector<std::uint64_t> frames;
  for (int i = record->first; i < record->count; ++i) {
    frames.push_back(reinterpret_cast<std::uint64_t>(record->frames[static_cast<std::size_t>(i)]));
  }
  return frames;
}

}  // namespace tarnwell

// Interposes the C++ runtime's throw for the whole process (the executable
// exports it, so the shared libraries' throws come here too), then hands on
// to the next definition: the sanitizer's when there is one, else the runtime's.
extern "C" [[noreturn]] void __cxa_throw(void* object, std::type_info* type, void (*destructor)(void*)) {
  const bool recorded = tarnwell::Capture(object, destructor, __builtin_return_address(0));
  const tarnwell::CxaThrow real = tarnwell::RealCxaThrow();
  if (real == nullptr) std::abort();
  real(object, type, recorded ? tarnwell::DestroyRecorded : destructor);
  __builtin_unreachable();
}
