#include "platform/win32/Win32MessagePump.h"

#include <windows.h>

#include <utility>

namespace tarnwell {

namespace {
// A window procedure's failure on its way past DispatchMessage. Only window
// procedures write it, and they have no other way out; GUI thread only.
std::exception_ptr heldFailure;
}  // namespace

void HoldWindowFailure(std::exception_ptr failure) noexcept {
  if (!heldFailure) heldFailure = std::move(failure);
}

void DispatchWindowMessage(const void* message) {
  MSG msg = *static_cast<const MSG*>(message);
  const HWND root = msg.hwnd != nullptr ? ::GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
  if (root == nullptr || !::IsDialogMessageW(root, &msg)) {
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
  }
  if (heldFailure) std::rethrow_exception(std::exchange(heldFailure, nullptr));
}

void Win32MessagePump::ProcessMessages() {
  MSG msg{};
  while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Not ours to swallow: the loop that owns the process sees it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return;
    }
    DispatchWindowMessage(&msg);
  }
}

}  // namespace tarnwell
