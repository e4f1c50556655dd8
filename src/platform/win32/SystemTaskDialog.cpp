#include "platform/win32/SystemTaskDialog.h"

#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include "platform/win32/WideText.h"
#include "utils/Exception.h"

namespace tarnwell {

namespace {

// The standard buttons by the result each gives.
TASKDIALOG_COMMON_BUTTON_FLAGS CommonButtonFlag(int value) {
  switch (value) {
    case IDOK: return TDCBF_OK_BUTTON;
    case IDCANCEL: return TDCBF_CANCEL_BUTTON;
    case IDRETRY: return TDCBF_RETRY_BUTTON;
    case IDYES: return TDCBF_YES_BUTTON;
    case IDNO: return TDCBF_NO_BUTTON;
    default: return 0;
  }
}

bool WindowsAboveVersion5() {
  // GetVersionEx is capped by the manifest; the kernel's own answer is not.
  using RtlGetVersionFunction = LONG(WINAPI*)(OSVERSIONINFOW*);
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  if (ntdll == nullptr) return false;
  // The cast through void* keeps the compiler from warning about unrelated function types.
  const auto rtlGetVersion =
      reinterpret_cast<RtlGetVersionFunction>(reinterpret_cast<void*>(::GetProcAddress(ntdll, "RtlGetVersion")));
  if (rtlGetVersion == nullptr) return false;
  OSVERSIONINFOW version{};
  version.dwOSVersionInfoSize = sizeof version;
  // RtlGetVersion returns 0 on success. Major version 6 passes, 5 does not.
  return rtlGetVersion(&version) == 0 && version.dwMajorVersion > 5;
}

// Esc closes the window as its close box does. Some systems' task dialogs
// take Esc only for a Cancel button, and there is none here.
LRESULT CALLBACK EscapeCloses(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  if (message == WM_COMMAND && LOWORD(wParam) == IDCANCEL && HIWORD(wParam) == BN_CLICKED) {
    return ::SendMessageW(window, WM_CLOSE, 0, 0);
  }
  if (message == WM_NCDESTROY) ::RemoveWindowSubclass(window, &EscapeCloses, 1);
  return ::DefSubclassProc(window, message, wParam, lParam);
}

HRESULT CALLBACK OnNotification(HWND window, UINT notification, WPARAM, LPARAM, LONG_PTR escapeCloses) {
  if (notification == TDN_CREATED && escapeCloses != 0) ::SetWindowSubclass(window, &EscapeCloses, 1, 0);
  return S_OK;
}

}  // namespace

bool SystemTaskDialog::CanShow(const TaskDialogSettings& settings) {
  if (!settings.Modal || settings.ProgressBar || !settings.CustomButtons.empty() || settings.CommonButtons.empty()) {
    return false;
  }
  for (const TaskDialogButton& button : settings.CommonButtons) {
    // The system's dialog reports only the id of the pressed button, so a button whose ModalResult
    // differs from its Value could not give its own result.
    if (CommonButtonFlag(button.Value) == 0 || button.ModalResult != button.Value) return false;
  }
  return WindowsAboveVersion5() && ::IsAppThemed();
}

void SystemTaskDialog::ShowWindow() {
  const TaskDialogSettings& s = Settings();
  const std::wstring title = WideFromText(s.Title);
  const std::wstring content = WideFromText(s.Content);
  const std::wstring instruction = WideFromText(s.Instruction);

  TASKDIALOGCONFIG config{};
  config.cbSize = sizeof config;
  config.hInstance = ::GetModuleHandleW(nullptr);
  if (s.AllowCancel) config.dwFlags |= TDF_ALLOW_DIALOG_CANCELLATION;
  if (s.AllowMinimize) config.dwFlags |= TDF_CAN_BE_MINIMIZED;
  config.pszWindowTitle = title.c_str();
  if (s.MainIcon == TaskDialogIcon::Information) config.pszMainIcon = TD_INFORMATION_ICON;
  config.pszMainInstruction = instruction.c_str();
  config.pszContent = content.c_str();
  bool cancelIsAButton = false;
  for (const TaskDialogButton& button : s.CommonButtons) {
    config.dwCommonButtons |= CommonButtonFlag(button.Value);
    if (button.Default) config.nDefaultButton = button.Value;
    cancelIsAButton |= button.Value == IDCANCEL;
  }
  config.pfCallback = &OnNotification;
  config.lpCallbackData = s.AllowCancel && !cancelIsAButton ? 1 : 0;

  int pressed = 0;
  showing_ = true;
  const HRESULT shown = ::TaskDialogIndirect(&config, &pressed, nullptr, nullptr);
  showing_ = false;
  if (FAILED(shown)) {
    throw Exception("Cannot show the system task dialog: " + SystemErrorText(static_cast<unsigned long>(shown)));
  }
  // Esc and the close box come back as Cancel; without a Cancel button that
  // is a close of the window.
  if (pressed == IDCANCEL && !cancelIsAButton) {
    CloseRequested();
    return;
  }
  ButtonPressed(pressed);
}

}  // namespace tarnwell
