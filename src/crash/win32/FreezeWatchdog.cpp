#include "crash/win32/FreezeWatchdog.h"

#include <algorithm>

#include "platform/win32/WideText.h"
#include "utils/Exception.h"

namespace tarnwell {

namespace {

constexpr wchar_t kReceiverClass[] = L"TarnwellFreezeWatch";
constexpr UINT kPing = WM_APP + 1;

// The thread's name in the report, where the system keeps one (Windows 10 and later).
void NameThisThread(const wchar_t* name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  const auto set = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) set(::GetCurrentThread(), name);
}

}  // namespace

FreezeWatchdog::FreezeWatchdog(std::chrono::milliseconds timeout, std::function<bool()> report,
                               std::function<bool()> busy)
    : timeout_(timeout), report_(std::move(report)), busy_(std::move(busy)) {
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
  // Started last, once every member it reads exists.
  thread_ = std::thread([this] { Run(); });
}

FreezeWatchdog::~FreezeWatchdog() {
  {
    const std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
  ::SetWindowLongPtrW(receiver_.get(), GWLP_USERDATA, 0);
}

LRESULT CALLBACK FreezeWatchdog::ReceiverProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<FreezeWatchdog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (message != kPing || self == nullptr) return ::DefWindowProcW(window, message, wParam, lParam);
  self->handled_.fetch_add(1);
  self->pingPending_.store(false);
  return 0;
}

void FreezeWatchdog::Run() {
  NameThisThread(L"freeze watch");
  using Clock = std::chrono::steady_clock;
  const auto interval = std::clamp(timeout_ / 10, std::chrono::milliseconds(10), std::chrono::milliseconds(1000));
  std::uint64_t lastCount = handled_.load();
  auto lastChange = Clock::now();
  std::unique_lock lock(mutex_);
  while (!wake_.wait_for(lock, interval, [this] { return stop_; })) {
    // A ping the GUI thread has not handled yet stays the one that counts.
    if (!pingPending_.exchange(true) && !::PostMessageW(receiver_.get(), kPing, 0, 0)) pingPending_.store(false);
    const std::uint64_t count = handled_.load();
    if (count != lastCount || busy_()) {
      lastCount = count;
      lastChange = Clock::now();
      continue;
    }
    if (Clock::now() - lastChange < timeout_) continue;
    lock.unlock();
    const bool goOn = report_();
    lock.lock();
    if (!goOn) return;
    lastCount = handled_.load();
    lastChange = Clock::now();
  }
}

}  // namespace tarnwell
