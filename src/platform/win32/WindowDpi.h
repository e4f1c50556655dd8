#pragma once

#include <windows.h>

namespace tarnwell {

// For windows that lay themselves out in device-independent units (1/96
// inch) and draw their text in the system's message font, at whatever DPI
// the window is shown at.

inline constexpr UINT kStandardDpi = 96;

// The window's DPI: GetDpiForWindow where the system has it (Windows 10),
// else the screen's.
UINT WindowDpi(HWND window);

// units (1/96 inch) in pixels at dpi.
int ScaledForDpi(int units, UINT dpi);

// The system's message font as it is drawn at dpi.
LOGFONTW MessageFontForDpi(UINT dpi);

// The size of window, frame and caption included, whose client area is
// width by height pixels at dpi.
SIZE WindowSizeForClient(HWND window, int width, int height, UINT dpi);

}  // namespace tarnwell
