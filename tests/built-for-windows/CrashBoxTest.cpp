// The crash handler's full box laid out at several DPIs, as a window of the
// system's under wine: every button as large as its text in the font of that
// DPI, in the configured order without overlap, inside the window, and the
// report below them once revealed. And the command line that carries the
// handler's handles and the program's own command line.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "crash/common/HandlerArguments.h"
#include "crashhandler/win32/CrashBox.h"
#include "crashhandler/win32/ErrorBoxes.h"
#include "platform/win32/DpiScale.h"

namespace tarnwell {
namespace {

RECT ClientRectOf(HWND control) {
  RECT at{};
  ::GetWindowRect(control, &at);
  ::MapWindowPoints(nullptr, ::GetParent(control), reinterpret_cast<POINT*>(&at), 2);
  return at;
}

SIZE TextSize(HWND control, UINT flags, int wrapWidth = 0) {
  std::wstring text(256, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT rect{0, 0, wrapWidth, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

LONG FontHeight(HWND control) {
  LOGFONTW font{};
  ::GetObjectW(reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)), sizeof font, &font);
  return font.lfHeight < 0 ? -font.lfHeight : font.lfHeight;
}

void ExpectFitsAt(CrashBox& box, UINT dpi, LONG standardFontHeight) {
  SCOPED_TRACE("dpi " + std::to_string(dpi));
  HWND window = box.Window();
  RECT client{};
  ::GetClientRect(window, &client);
  const int ids[] = {kMailButton, kSaveButton, kShowButton, kContinueButton, kRestartButton, kCloseButton};
  LONG previousRight = 0;
  LONG buttonsBottom = 0;
  for (const int id : ids) {
    HWND button = ::GetDlgItem(window, id);
    ASSERT_NE(button, nullptr);
    const RECT at = ClientRectOf(button);
    const SIZE text = TextSize(button, DT_SINGLELINE);
    EXPECT_GE(at.right - at.left, text.cx + DpiScale(dpi)(12)) << id;
    EXPECT_GE(at.bottom - at.top, text.cy + DpiScale(dpi)(6)) << id;
    EXPECT_GE(at.left, previousRight + DpiScale(dpi)(4)) << id;
    EXPECT_LE(at.right, client.right - DpiScale(dpi)(8)) << id;
    previousRight = at.right;
    buttonsBottom = at.bottom;
  }
  HWND message = ::GetDlgItem(window, 10);
  const RECT at = ClientRectOf(message);
  EXPECT_GE(at.bottom - at.top, TextSize(message, DT_WORDBREAK | DT_NOPREFIX, at.right - at.left).cy);
  // The font follows the DPI, within a pixel's rounding.
  EXPECT_NEAR(FontHeight(message), ::MulDiv(standardFontHeight, static_cast<int>(dpi), 96), 1);
  if (box.ReportShown()) {
    const RECT report = ClientRectOf(::GetDlgItem(window, 11));
    EXPECT_GE(report.top, buttonsBottom);
    EXPECT_GE(report.right - report.left, DpiScale(dpi)(760));
    EXPECT_LE(report.bottom, client.bottom);
  }
}

TEST(CrashBox, TheFullBoxFitsItsTextsAtEveryDpi) {
  CrashBox box(ErrorBoxContent("TarnwellUpdater", "HTTP/1.1 500 Internal Server Error", "date/time : now\ncount : 1"),
               [](int) { return false; });
  box.LayOut(96);
  const LONG standardFontHeight = FontHeight(::GetDlgItem(box.Window(), 10));
  ASSERT_GT(standardFontHeight, 0);
  // The test's screen is 1280 pixels wide; the six buttons at 192 DPI are wider.
  for (const UINT dpi : {96u, 120u, 144u}) {
    box.LayOut(dpi);
    ExpectFitsAt(box, dpi, standardFontHeight);
  }

  box.RevealReport();
  box.LayOut(96);
  ExpectFitsAt(box, 96, standardFontHeight);
  // As the system tells a window that has moved to a screen of another DPI.
  RECT suggested{10, 10, 900, 600};
  ::SendMessageW(box.Window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
  ExpectFitsAt(box, 144, standardFontHeight);
}

TEST(HandlerArguments, CarryTheHandlesAndTheProgramsCommandLineExactly) {
  const auto handle = [](std::uintptr_t value) { return reinterpret_cast<HANDLE>(value); };
  for (const std::wstring& programLine :
       {std::wstring(LR"("C:\Program Files\Tarnwell\TarnwellUpdater.exe" /SilentCheck "two  words" x)"),
        std::wstring(L"TarnwellUpdater.exe"), std::wstring()}) {
    const std::wstring line =
        HandlerCommandLine(LR"(C:\Program Files\Tarnwell\tarnwell-crashhandler.exe)", handle(0x1f4), handle(8),
                           handle(12), programLine);
    const auto parsed = ParseHandlerArguments(line);
    ASSERT_TRUE(parsed) << line.c_str();
    EXPECT_EQ(parsed->program, handle(0x1f4));
    EXPECT_EQ(parsed->requests, handle(8));
    EXPECT_EQ(parsed->replies, handle(12));
    EXPECT_EQ(parsed->programCommandLine, programLine);
  }
  for (const wchar_t* refused : {L"", L"tarnwell-crashhandler.exe 1 2 3", L"\"h.exe\" 1 2", L"\"h.exe\" 1 0 3",
                                 L"\"h.exe\" 1 x 3", L"\"h.exe\" 1  2 3", L"\"h.exe\" 1 2 3x", L"\"h.exe 1 2 3"}) {
    EXPECT_FALSE(ParseHandlerArguments(refused)) << refused;
  }
}

}  // namespace
}  // namespace tarnwell
