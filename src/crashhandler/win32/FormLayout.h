#pragma once

#include <windows.h>

#include <string>
#include <string_view>

#include "platform/win32/Win32Handles.h"

namespace tarnwell::win32form {

// What a window of the handler's is laid out in, for the DPI of that window:
// the system's message font at that DPI, a bold one for headings, and dialog
// units measured from the message font, so that every size follows the DPI
// and the user's font.
class FormMetrics {
 public:
  explicit FormMetrics(HWND window);

  UINT Dpi() const noexcept { return dpi_; }
  HFONT Font() const noexcept { return font_.get(); }
  HFONT BoldFont() const noexcept { return bold_.get(); }
  // Dialog units in pixels: a quarter of the average character's width, an
  // eighth of the font's height.
  int X(int units) const noexcept { return ::MulDiv(units, baseX_, 4); }
  int Y(int units) const noexcept { return ::MulDiv(units, baseY_, 8); }
  // The height of one line of text in the font.
  int LineHeight() const noexcept { return lineHeight_; }
  // Pixels meant at 96 DPI, at this window's DPI.
  int Scaled(int pixels) const noexcept { return ::MulDiv(pixels, static_cast<int>(dpi_), 96); }

 private:
  UINT dpi_ = 96;
  UniqueFont font_;
  UniqueFont bold_;
  int baseX_ = 6;
  int baseY_ = 13;
  int lineHeight_ = 13;
};

// Runs a modal dialog box over owner (may be null) whose controls proc
// creates in WM_INITDIALOG. The dialog manager's keyboard rules hold: Tab and
// Shift+Tab walk the WS_TABSTOP controls in the order they were made, Enter
// presses the default button (IDOK), Esc and the close box send IDCANCEL.
// withCloseBox: whether the title bar has a close box (and system menu).
INT_PTR RunModalDialog(HWND owner, DLGPROC proc, LPARAM param, bool withCloseBox = true);

// A child control of dialog in the metrics' font; its place in pixels.
HWND AddControl(HWND dialog, const FormMetrics& metrics, const wchar_t* windowClass, std::string_view text,
                DWORD style, const RECT& place, int id, bool bold = false);

// Gives dialog a client area of width x height and centres it over owner,
// or on its screen's work area without one.
void FitAndCentre(HWND dialog, HWND owner, int width, int height);

// The width in pixels that text needs in the metrics' font.
int TextWidth(HWND window, const FormMetrics& metrics, std::string_view text, bool bold = false);

}  // namespace tarnwell::win32form
