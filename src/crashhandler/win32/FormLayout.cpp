#include "crashhandler/win32/FormLayout.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/win32/WideText.h"

namespace tarnwell::win32form {

namespace {

// The system's message font as the user set it, at dpi.
LOGFONTW MessageFont(UINT dpi) {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoForDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) {
    return metrics.lfMessageFont;
  }
  // Older systems: the font at the system's DPI, scaled.
  metrics.cbSize = sizeof metrics;
  if (::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) {
    const HDC screen = ::GetDC(nullptr);
    const int systemDpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen != nullptr) ::ReleaseDC(nullptr, screen);
    metrics.lfMessageFont.lfHeight = ::MulDiv(metrics.lfMessageFont.lfHeight, static_cast<int>(dpi), systemDpi);
    return metrics.lfMessageFont;
  }
  LOGFONTW fallback{};
  fallback.lfHeight = -::MulDiv(9, static_cast<int>(dpi), 72);
  fallback.lfCharSet = DEFAULT_CHARSET;
  lstrcpynW(fallback.lfFaceName, L"Segoe UI", LF_FACESIZE);
  return fallback;
}

}  // namespace

FormMetrics::FormMetrics(HWND window) {
  const UINT dpi = window != nullptr ? ::GetDpiForWindow(window) : 0;
  dpi_ = dpi != 0 ? dpi : 96;
  LOGFONTW font = MessageFont(dpi_);
  font_.reset(::CreateFontIndirectW(&font));
  font.lfWeight = FW_BOLD;
  bold_.reset(::CreateFontIndirectW(&font));
  const HDC dc = ::GetDC(window);
  if (dc == nullptr || !font_) return;
  const HGDIOBJ previous = ::SelectObject(dc, font_.get());
  TEXTMETRICW text{};
  SIZE alphabet{};
  static constexpr wchar_t kLetters[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  if (::GetTextMetricsW(dc, &text) && ::GetTextExtentPoint32W(dc, kLetters, 52, &alphabet)) {
    baseX_ = (alphabet.cx / 26 + 1) / 2;
    baseY_ = text.tmHeight;
    lineHeight_ = text.tmHeight + text.tmExternalLeading;
  }
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
}

INT_PTR RunModalDialog(HWND owner, DLGPROC proc, LPARAM param, bool withCloseBox) {
  // An empty template: the controls are made in code, at the window's DPI.
  struct alignas(4) Template {
    DLGTEMPLATE dialog;
    WORD menu, windowClass, title;
  };
  Template empty{};
  empty.dialog.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME | DS_SETFOREGROUND | (withCloseBox ? WS_SYSMENU : 0);
  empty.dialog.dwExtendedStyle = WS_EX_DLGMODALFRAME;
  return ::DialogBoxIndirectParamW(::GetModuleHandleW(nullptr), &empty.dialog, owner, proc, param);
}

HWND AddControl(HWND dialog, const FormMetrics& metrics, const wchar_t* windowClass, std::string_view text,
                DWORD style, const RECT& place, int id, bool bold) {
  const HWND control = ::CreateWindowExW(0, windowClass, WideFromText(std::string(text)).c_str(), WS_CHILD | WS_VISIBLE | style,
                                         place.left, place.top, place.right - place.left, place.bottom - place.top,
                                         dialog, reinterpret_cast<HMENU>(static_cast<std::intptr_t>(id)),
                                         ::GetModuleHandleW(nullptr), nullptr);
  if (control != nullptr) {
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(bold ? metrics.BoldFont() : metrics.Font()), FALSE);
  }
  return control;
}

void FitAndCentre(HWND dialog, HWND owner, int width, int height) {
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(dialog, GWL_EXSTYLE));
  RECT frame{0, 0, width, height};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, ::GetDpiForWindow(dialog));
  const int outerWidth = frame.right - frame.left;
  const int outerHeight = frame.bottom - frame.top;
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  ::GetMonitorInfoW(::MonitorFromWindow(owner != nullptr ? owner : dialog, MONITOR_DEFAULTTONEAREST), &monitor);
  RECT around = monitor.rcWork;
  if (owner != nullptr && ::IsWindowVisible(owner)) ::GetWindowRect(owner, &around);
  int left = around.left + (around.right - around.left - outerWidth) / 2;
  int top = around.top + (around.bottom - around.top - outerHeight) / 2;
  // Whole on the work area, even over an owner near its edge.
  left = std::max(static_cast<int>(monitor.rcWork.left), std::min(left, static_cast<int>(monitor.rcWork.right) - outerWidth));
  top = std::max(static_cast<int>(monitor.rcWork.top), std::min(top, static_cast<int>(monitor.rcWork.bottom) - outerHeight));
  ::SetWindowPos(dialog, nullptr, left, top, outerWidth, outerHeight, SWP_NOZORDER | SWP_NOACTIVATE);
}

int TextWidth(HWND window, const FormMetrics& metrics, std::string_view text, bool bold) {
  const std::wstring wide = WideFromText(std::string(text));
  const HDC dc = ::GetDC(window);
  if (dc == nullptr) return 0;
  const HGDIOBJ previous = ::SelectObject(dc, bold ? metrics.BoldFont() : metrics.Font());
  SIZE size{};
  ::GetTextExtentPoint32W(dc, wide.c_str(), static_cast<int>(wide.size()), &size);
  ::SelectObject(dc, previous);
  ::ReleaseDC(window, dc);
  return size.cx;
}

}  // namespace tarnwell::win32form
