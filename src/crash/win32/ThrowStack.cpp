// Records the stack of every C++ throw, so that a failure that escapes the
// check can be reported with the place it came from.
#include "crash/win32/ThrowStack.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <exception>

#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

constexpr std::size_t kRemembered = 8;

struct RecordedThrow {
  const void* thrown = nullptr;
  USHORT count = 0;
  std::array<void*, 62> frames{};
};

// Per thread, the last few throws, written only by the wrapper below: a
// destructor may throw and catch during unwinding, and that must not hide
// the stack of the exception in flight.
struct ThrowRing {
  std::array<RecordedThrow, kRemembered> entries{};
  std::size_t next = 0;
};
thread_local ThrowRing ring;
thread_local bool reporterLooking = false;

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

const RecordedThrow* RecordOf(const void* thrown) {
  if (thrown == nullptr) return nullptr;
  for (std::size_t i = 0; i < kRemembered; ++i) {
    // Newest first: an address can be reused by a later exception.
    const RecordedThrow& entry = ring.entries[(ring.next + kRemembered - 1 - i) % kRemembered];
    if (entry.count != 0 && entry.thrown == thrown) return &entry;
  }
  return nullptr;
}

}  // namespace

std::vector<std::string> ThrowStackOf(const void* thrown) {
  std::vector<std::string> frames;
  if (const RecordedThrow* entry = RecordOf(thrown)) {
    for (USHORT frame = 0; frame < entry->count; ++frame) frames.push_back(ModuleOffset(entry->frames[frame]));
  }
  return frames;
}

std::vector<std::uint64_t> ThrowAddressesOf(const void* thrown) {
  std::vector<std::uint64_t> frames;
  if (const RecordedThrow* entry = RecordOf(thrown)) {
    for (USHORT frame = 0; frame < entry->count; ++frame)
      frames.push_back(reinterpret_cast<std::uintptr_t>(entry->frames[frame]));
  }
  return frames;
}

ReporterLooking::ReporterLooking() noexcept { reporterLooking = true; }
ReporterLooking::~ReporterLooking() { reporterLooking = false; }

}  // namespace tarnwell

extern "C" {
[[noreturn]] void __real___cxa_throw(void* thrown, void* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* thrown, void* type, void (*destroy)(void*)) {
  auto& throws = tarnwell::ring;
  auto& record = throws.entries[throws.next];
  throws.next = (throws.next + 1) % tarnwell::kRemembered;
  record.thrown = thrown;
  record.count = ::RtlCaptureStackBackTrace(1, static_cast<DWORD>(record.frames.size()), record.frames.data(), nullptr);
  __real___cxa_throw(thrown, type, destroy);
}
}

// An exception kept in an exception_ptr (a transfer's callback hands its
// failure back that way) was made without a throw: its stack is the
// rethrow's. Caught here only to learn the object's address, then passed on.
extern "C" {
[[noreturn]] void __real__ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE(std::exception_ptr failure);

[[noreturn]] void __wrap__ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE(std::exception_ptr failure) {
  try {
    __real__ZSt17rethrow_exceptionNSt15__exception_ptr13exception_ptrE(std::move(failure));
  } catch (const std::exception& e) {
    if (tarnwell::reporterLooking) throw;
    auto& throws = tarnwell::ring;
    auto& record = throws.entries[throws.next];
    throws.next = (throws.next + 1) % tarnwell::kRemembered;
    record.thrown = dynamic_cast<const void*>(&e);
    record.count =
        ::RtlCaptureStackBackTrace(1, static_cast<DWORD>(record.frames.size()), record.frames.data(), nullptr);
    throw;
  }
}
}
