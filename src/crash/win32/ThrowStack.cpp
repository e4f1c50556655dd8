// Records the stack of every C++ throw, so that a failure that escapes the
// check can be reported with the place it came from.
#include "crash/win32/ThrowStack.h"

#include <windows.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>

#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

// Exceptions alive at once, each with its record; beyond that a throw goes
// unrecorded rather than taking a live exception's record.
constexpr std::size_t kRecords = 32;

using Destructor = void (*)(void*);

enum class RecordState { Free, Writing, Held };

struct RecordedThrow {
  std::atomic<RecordState> state{RecordState::Free};
  std::atomic<const void*> thrown{nullptr};
  Destructor destructor = nullptr;
  USHORT count = 0;
  std::array<void*, 62> frames{};
};

// One record per live exception, held from its throw until the object is
// destroyed, so that memory reused by a later exception never shows an
// earlier throw's stack, and a throw caught inside a destructor during
// unwinding does not take the record of the exception in flight.
// Process-wide: an exception may be freed on another thread than its own.
std::array<RecordedThrow, kRecords> records;

RecordedThrow* RecordOf(const void* thrown) {
  for (RecordedThrow& record : records) {
    if (record.state.load(std::memory_order_acquire) == RecordState::Held &&
        record.thrown.load(std::memory_order_relaxed) == thrown) {
      return &record;
    }
  }
  return nullptr;
}

// Stands in for the thrown object's destructor: the runtime calls it when
// the last reference to the exception goes, just before the memory is freed.
void DestroyRecorded(void* thrown) {
  Destructor destructor = nullptr;
  if (RecordedThrow* record = RecordOf(thrown)) {
    destructor = record->destructor;
    record->thrown.store(nullptr, std::memory_order_relaxed);
    record->state.store(RecordState::Free, std::memory_order_release);
  }
  if (destructor != nullptr) destructor(thrown);
}

std::string ModuleOffset(void* address) {
  HMODULE module = nullptr;
  if (!::GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCWSTR>(address), &module)) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%p", address);
    return text.data();
  }
  std::array<wchar_t, MAX_PATH> path{};
  const DWORD length = ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
  std::wstring name(path.data(), length);
  if (const auto slash = name.find_last_of(L"\\/"); slash != std::wstring::npos) name.erase(0, slash + 1);
  std::array<char, 32> offset{};
  std::snprintf(offset.data(), offset.size(), "+0x%llx",
                static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(address) -
                                                reinterpret_cast<std::uintptr_t>(module)));
  return TextFromWide(name) + offset.data();
}

}  // namespace

std::vector<std::string> ThrowStackOf(const void* thrown) {
  if (thrown == nullptr) return {};
  // The caller holds the exception, so its record stays as it is meanwhile.
  const RecordedThrow* record = RecordOf(thrown);
  if (record == nullptr) return {};
  std::vector<std::string> frames;
  for (USHORT frame = 0; frame < record->count; ++frame) frames.push_back(ModuleOffset(record->frames[frame]));
  return frames;
}

std::vector<std::uint64_t> ThrowAddressesOf(const void* thrown) {
  if (thrown == nullptr) return {};
  const RecordedThrow* record = RecordOf(thrown);
  if (record == nullptr) return {};
  std::vector<std::uint64_t> frames;
  for (USHORT frame = 0; frame < record->count; ++frame) {
    frames.push_back(reinterpret_cast<std::uintptr_t>(record->frames[frame]));
  }
  return frames;
}

}  // namespace tarnwell

extern "C" {
[[noreturn]] void __real___cxa_throw(void* thrown, void* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* thrown, void* type, void (*destroy)(void*)) {
  using tarnwell::RecordState;
  for (tarnwell::RecordedThrow& record : tarnwell::records) {
    RecordState expected = RecordState::Free;
    if (!record.state.compare_exchange_strong(expected, RecordState::Writing, std::memory_order_acquire)) continue;
    record.thrown.store(thrown, std::memory_order_relaxed);
    record.destructor = destroy;
    record.count =
        ::RtlCaptureStackBackTrace(1, static_cast<DWORD>(record.frames.size()), record.frames.data(), nullptr);
    record.state.store(RecordState::Held, std::memory_order_release);
    __real___cxa_throw(thrown, type, tarnwell::DestroyRecorded);
  }
  __real___cxa_throw(thrown, type, destroy);
}
}
