/*
 * Gives windows their DPI, and the lengths, message font and outer size that go with it. The calls
 * that take a DPI are looked up in user32.dll at run time; where one is missing or fails, an older
 * call steps in, based on the screen's DPI where a DPI is needed.
 */
#include "platform/win32/WindowDpi.h"

namespace tarnwell {

namespace {

// Looked up rather than linked, so that a system without them still starts.
template <typename Function>
Function User32Function(const char* name) {
  return reinterpret_cast<Function>(reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), name)));
}

UINT ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen != nullptr ? ::GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen != nullptr) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kStandardDpi;
}

}  // namespace

UINT WindowDpi(HWND window) {
  using ForWindow = UINT(WINAPI*)(HWND);
  const auto forWindow = User32Function<ForWindow>("GetDpiForWindow");
  // 0 stands for both a missing function and a failed call, and either leads to the screen's DPI.
  const UINT dpi = forWindow != nullptr && window != nullptr ? forWindow(window) : 0;
  return dpi != 0 ? dpi : ScreenDpi();
}

// MulDiv rounds to the nearest pixel: 7 units at 120 DPI are 8.75, so 9.
int ScaledForDpi(int units, UINT dpi) { return ::MulDiv(units, static_cast<int>(dpi), static_cast<int>(kStandardDpi)); }

LOGFONTW MessageFontForDpi(UINT dpi) {
  using ForDpi = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  const auto forDpi = User32Function<ForDpi>("SystemParametersInfoForDpi");
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  if (forDpi != nullptr && forDpi(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0, dpi)) return metrics.lfMessageFont;
  // The system's metrics are at the screen's DPI: scale them from there.
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  LOGFONTW font = metrics.lfMessageFont;
  // The sign of lfHeight survives the scaling: -12 on a 96 DPI screen becomes -18 at 144.
  font.lfHeight = ::MulDiv(font.lfHeight, static_cast<int>(dpi), static_cast<int>(ScreenDpi()));
  return font;
}

SIZE WindowSizeForClient(HWND window, int width, int height, UINT dpi) {
  using ForDpi = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
  const auto forDpi = User32Function<ForDpi>("AdjustWindowRectExForDpi");
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  // The frame grows outwards from the client area, so left and top turn negative and the size is
  // the difference of the edges. FALSE below means no menu bar is counted.
  RECT frame{0, 0, width, height};
  if (forDpi == nullptr || !forDpi(&frame, style, FALSE, exStyle, dpi)) ::AdjustWindowRectEx(&frame, style, FALSE, exStyle);
  return {frame.right - frame.left, frame.bottom - frame.top};
}

}  // namespace tarnwell
