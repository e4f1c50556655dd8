// Records the stack of every C++ throw, so that a failure that escapes the
// check can be reported with the place it came from.
#include "platform/win32/ThrowStack.h"

#include <windows.h>

#include <array>
#include <cstdio>

#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

struct RecordedThrow {
  const void* thrown = nullptr;
  USHORT count = 0;
  std::array<void*, 62> frames{};
};

// The runtime's throw has no place of its own to keep this: one record per
// thread, written only by the wrapper below.
thread_local RecordedThrow lastThrow;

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

std::string ThrowStackOf(const void* thrown) {
  if (thrown == nullptr || lastThrow.thrown != thrown) return {};
  std::string lines;
  for (USHORT i = 0; i < lastThrow.count; ++i) lines += "  " + ModuleOffset(lastThrow.frames[i]) + "\r\n";
  return lines;
}

}  // namespace tarnwell

extern "C" {
[[noreturn]] void __real___cxa_throw(void* thrown, void* type, void (*destroy)(void*));

[[noreturn]] void __wrap___cxa_throw(void* thrown, void* type, void (*destroy)(void*)) {
  auto& record = tarnwell::lastThrow;
  record.thrown = thrown;
  record.count = ::RtlCaptureStackBackTrace(1, static_cast<DWORD>(record.frames.size()), record.frames.data(), nullptr);
  __real___cxa_throw(thrown, type, destroy);
}
}
