/*
 * Detects a stuck GUI thread by posting pings to a message-only window which that thread owns.
 * FreezeWatch posts them through the first call it is given, and ReceiverProc reports each one
 * back when the thread's message loop dispatches it. A thread that dispatches nothing leaves the
 * pings uncounted. The constructor must therefore run on the thread to be watched.
 */
#include "crash/win32/FreezeWatchdog.h"

#include "platform/win32/WideText.h"
#include "utils/Exception.h"

namespace tarnwell {

namespace {

constexpr wchar_t kReceiverClass[] = L"TarnwellFreezeWatch";
constexpr UINT kPing = WM_APP + 1;

// The thread's name in the report, where the system keeps one (Windows 10 and later).
void NameThisThread(const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up at run time, so that the program still starts where the system lacks the function;
  // the thread then stays unnamed.
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) set(::GetCurrentThread(), name);
}

}  // namespace

FreezeWatchdog::FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report,
                               std::function<bool()> busy) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = ReceiverProc;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = kReceiverClass;
  // Registered once per process; a second watch finds it there.
  ::RegisterClassExW(&windowClass);
  receiver_.reset(::CreateWindowExW(0, kReceiverClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                    ::GetModuleHandleW(nullptr), nullptr));
  if (!receiver_) throw Exception("Cannot create the freeze watch's window: " + SystemErrorText(::GetLastError()));
  ::SetWindowLongPtrW(receiver_.get(), GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  HWND receiver = receiver_.get();
  // Posting queues the ping without waiting, so a stuck GUI thread cannot block the watch. The
  // window handle is captured by value, which keeps the ping off this object's members.
  watch_.emplace(timeout, FreezeWatch::Calls{[receiver] { return ::PostMessageW(receiver, kPing, 0, 0) != 0; },
                                             std::move(report), std::move(busy),
                                             [] { NameThisThread(L"freeze watch"); }});
}

FreezeWatchdog::~FreezeWatchdog() {
  // The watch goes first, so that nothing posts to the window once it is destroyed. Clearing the
  // pointer then sends the window's last messages to the default handling.
  watch_.reset();
  ::SetWindowLongPtrW(receiver_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK FreezeWatchdog::ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FreezeWatchdog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages sent during CreateWindowExW arrive before the pointer is stored, so self is null for
  // them.
  if (message != kPing || self == nullptr || !self->watch_) return ::DefWindowProcW(window, message, wParam, lParam);
  self->watch_->PingHandled();
  return 0;
}

}  // namespace tarnwell
