#pragma once

#include <windows.h>

namespace tarnwell {

// Native windows lay out in units of 1/96 inch, scaled by the DPI of the
// window they are on (the program is per-monitor aware: a window moved to a
// screen of another DPI is told so by WM_DPICHANGED and lays out again), and
// write in the system's message font at that DPI. One rule for every native
// window of the program and of its crash handler.
class DpiScale {
 public:
  explicit DpiScale(UINT dpi) noexcept : dpi_(dpi == 0 ? USER_DEFAULT_SCREEN_DPI : dpi) {}
  // The DPI the window is shown at now.
  static DpiScale Of(HWND window) noexcept { return DpiScale(::GetDpiForWindow(window)); }

  UINT Dpi() const noexcept { return dpi_; }
  // A length given at 96 DPI, in this DPI's pixels.
  int operator()(int units) const noexcept { return ::MulDiv(units, static_cast<int>(dpi_), USER_DEFAULT_SCREEN_DPI); }

  // The system's message font for this DPI.
  LOGFONTW MessageFont() const noexcept;

 private:
  UINT dpi_;
};

}  // namespace tarnwell
