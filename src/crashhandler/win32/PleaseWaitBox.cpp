#include "crashhandler/win32/PleaseWaitBox.h"

#include <windows.h>

#include <exception>
#include <memory>
#include <thread>

#include "crash/common/CrashSettings.h"
#include "crashhandler/win32/CrashBox.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

namespace {

std::unique_ptr<CrashBox> ShowWaitBox() noexcept {
  try {
    CrashBoxContent content;
    content.title = crashsettings::PlWaitBoxTitle;
    content.message = crashsettings::PlWaitBoxText;
    content.icon = IDI_INFORMATION;
    auto box = std::make_unique<CrashBox>(std::move(content), [](int) { return false; });
    box->Show();
    return box;
  } catch (...) {
    // Without the box the report still comes.
    return nullptr;
  }
}

void HandleMessages(HWND box) {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    if (box == nullptr || !::IsDialogMessageW(box, &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
}

}  // namespace

std::string BuildBehindWaitBox(const std::function<std::string()>& build, std::chrono::milliseconds delay) {
  const UniqueHandle built(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!built) return build();
  std::string report;
  std::exception_ptr failure;
  std::thread builder([&] {
    // Told on this thread, where it can be answered.
    try {
      report = build();
    } catch (...) {
      failure = std::current_exception();
    }
    ::SetEvent(built.get());
  });
  const ULONGLONG start = ::GetTickCount64();
  const auto delayMs = static_cast<ULONGLONG>(delay.count());
  std::unique_ptr<CrashBox> wait;
  bool waitBoxDue = true;
  HANDLE event = built.get();
  for (;;) {
    DWORD timeout = INFINITE;
    if (waitBoxDue) {
      const ULONGLONG elapsed = ::GetTickCount64() - start;
      timeout = elapsed >= delayMs ? 0 : static_cast<DWORD>(delayMs - elapsed);
    }
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &event, timeout, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke == WAIT_OBJECT_0) break;
    if (woke == WAIT_TIMEOUT) {
      waitBoxDue = false;
      wait = ShowWaitBox();
    } else if (woke == WAIT_FAILED) {
      ::WaitForSingleObject(event, INFINITE);
      break;
    }
    HandleMessages(wait ? wait->Window() : nullptr);
  }
  builder.join();
  if (failure) std::rethrow_exception(failure);
  return report;
}

}  // namespace tarnwell
