// The native task dialog while a download waits to try again: the waiting
// text in the content's place, the bar where it was, Esc and the close box
// still answering.
#include <windows.h>
#include <commctrl.h>

#include <gtest/gtest.h>

#include <string>

#include "dmApplication/DialogDesigns.h"
#include "platform/win32/Win32MessagePump.h"
#include "platform/win32/Win32TaskDialog.h"
#include "platform/win32/WideText.h"

namespace tarnwell::test {
namespace {

HWND ChildOfClass(HWND window, const wchar_t* windowClass, const std::wstring& text = {}) {
  HWND child = nullptr;
  while ((child = ::FindWindowExW(window, child, windowClass, nullptr)) != nullptr) {
    wchar_t buffer[512] = {};
    ::GetWindowTextW(child, buffer, 512);
    if (text.empty() || text == buffer) return child;
  }
  return nullptr;
}

RECT ClientRectOf(HWND window, HWND child) {
  RECT rect{};
  ::GetWindowRect(child, &rect);
  ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

bool SameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

TEST(Win32TaskDialog, TheWaitingTextKeepsTheBarInPlaceAndTheDialogAnswers) {
  for (const bool byEscape : {true, false}) {
    SCOPED_TRACE(byEscape ? "Esc" : "close box");
    const TaskDialogSettings design = DownloadDialogDesign("http://h/fw_downloads.aspx");
    Win32TaskDialog dialog(design);
    int closes = 0;
    dialog.OnDialogClose = [&](TaskDialog&) { ++closes; };
    dialog.Show();
    dialog.SetModalResult(kResultSelfClosed);
    dialog.SetProgressPosition(37);
    Win32MessagePump().ProcessMessages();
    const HWND window = dialog.Window();
    ASSERT_NE(window, nullptr);
    const HWND bar = ChildOfClass(window, PROGRESS_CLASSW);
    ASSERT_NE(bar, nullptr);
    const RECT barAt = ClientRectOf(window, bar);
    RECT frame{};
    ::GetWindowRect(window, &frame);

    const std::string waiting = "Connection lost. Trying again in 8 seconds...";
    dialog.SetContent(waiting);
    Win32MessagePump().ProcessMessages();
    EXPECT_NE(ChildOfClass(window, L"STATIC", WideFromText(waiting)), nullptr);
    EXPECT_TRUE(SameRect(ClientRectOf(window, bar), barAt));
    RECT now{};
    ::GetWindowRect(window, &now);
    EXPECT_EQ(now.bottom - now.top, frame.bottom - frame.top);
    EXPECT_EQ(::SendMessageW(bar, PBM_GETPOS, 0, 0), 37);

    dialog.SetContent(design.Content);
    Win32MessagePump().ProcessMessages();
    EXPECT_NE(ChildOfClass(window, L"STATIC", WideFromText(design.Content)), nullptr);
    EXPECT_TRUE(SameRect(ClientRectOf(window, bar), barAt));

    dialog.SetContent(waiting);
    // What IsDialogMessage makes of Esc, and the close box's message.
    ::PostMessageW(window, byEscape ? WM_COMMAND : WM_CLOSE, byEscape ? IDCANCEL : 0, 0);
    Win32MessagePump().ProcessMessages();
    EXPECT_EQ(dialog.ModalResult(), kResultCancel);
    EXPECT_EQ(closes, 1);
  }
}

}  // namespace
}  // namespace tarnwell::test
