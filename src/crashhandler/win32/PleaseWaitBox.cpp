#include "crashhandler/win32/PleaseWaitBox.h"

#include <windows.h>

#include <memory>
#include <thread>

#include "crash/common/CrashSettings.h"
#include "crashhandler/win32/CrashBox.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

namespace {

std::unique_ptr<CrashBox> ShowWaitBox() noexcept {
  try {
    auto box = std::make_unique<CrashBox>(WaitBoxContent(), [](int) { return false; });
    box->Show();
    return box;
  } catch (...) {
    // Without the box the report still comes.
    return nullptr;
  }
}

// The wait box on a thread of its own, which shows it once delay has passed
// and takes it down once built is set. Nobody waits for that thread: taking
// a window down may take a while (wine without a window manager waits two
// seconds for one), and neither the report nor the box that follows it
// waits for the wait box.
void RunWaitBox(const std::shared_ptr<UniqueHandle>& built, std::chrono::milliseconds delay) {
  HANDLE event = built->get();
  if (::WaitForSingleObject(event, static_cast<DWORD>(delay.count())) != WAIT_TIMEOUT) return;
  const ComApartment com;  // for what the box tells a screen reader
  const std::unique_ptr<CrashBox> box = ShowWaitBox();
  for (;;) {
    const DWORD woke = ::MsgWaitForMultipleObjectsEx(1, &event, INFINITE, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    if (woke != WAIT_OBJECT_0 + 1) break;
    MSG msg{};
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (box == nullptr || !::IsDialogMessageW(box->Window(), &msg)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageW(&msg);
      }
    }
  }
}

}  // namespace

CrashBoxContent WaitBoxContent() {
  CrashBoxContent content;
  content.title = crashsettings::PlWaitBoxTitle;
  content.message = crashsettings::PlWaitBoxText;
  content.icon = IDI_INFORMATION;
  content.activate = false;
  return content;
}

std::string BuildBehindWaitBox(const std::function<std::string()>& build, std::chrono::milliseconds delay) {
  auto built = std::make_shared<UniqueHandle>(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
  if (!*built) return build();
  try {
    std::thread(RunWaitBox, built, delay).detach();
  } catch (...) {
    // No thread for it: the report comes without the box.
  }
  // Set however building ends.
  struct Built {
    HANDLE event;
    ~Built() { ::SetEvent(event); }
  } done{built->get()};
  return build();
}

}  // namespace tarnwell
