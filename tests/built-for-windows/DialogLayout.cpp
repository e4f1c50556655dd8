// dialog-layout.exe download|exists [DPI]: shows the download dialog or the
// "already downloaded" dialog with the program's own designs, manifest and
// window class, and reports how every control's text fits its rectangle,
// measured with the font the control draws in. The download dialog is
// measured collapsed and then expanded, with the longest time line. With DPI,
// the window is told the screen's DPI changed to it, as when it is moved to
// another screen. Then it prints "ready" and stays until it is closed (Esc).
//
// Report lines: "dpi N", "awareness per-monitor|system|unaware",
// "window W H", and one "control CLASS W H needs W H fits|CLIPPED TEXT" each.
#include <windows.h>
#include <commctrl.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "dmApplication/DialogDesigns.h"
#include "platform/win32/DpiScale.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32MessagePump.h"
#include "platform/win32/Win32TaskDialog.h"

namespace {

using tarnwell::DpiScale;

constexpr int kExpanderId = 1000;

std::wstring ClassOf(HWND control) {
  wchar_t name[64] = {};
  ::GetClassNameW(control, name, 64);
  return name;
}

std::wstring TextOf(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), length + 1)));
  return text;
}

std::wstring WithoutTags(const std::wstring& markup) {
  std::wstring text;
  bool tag = false;
  for (const wchar_t c : markup) {
    if (c == L'<') tag = true;
    if (!tag) text += c;
    if (c == L'>') tag = false;
  }
  return text;
}

// The text's extent in the control's font: wrapped at width, or on one line.
SIZE Extent(HWND control, const std::wstring& text, int width, bool wrap) {
  HDC dc = ::GetDC(control);
  HGDIOBJ old = ::SelectObject(dc, reinterpret_cast<HFONT>(::SendMessageW(control, WM_GETFONT, 0, 0)));
  RECT rect{0, 0, width, 0};
  const UINT format = DT_CALCRECT | DT_NOPREFIX | (wrap ? DT_WORDBREAK : DT_SINGLELINE);
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, format);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

void Report(HWND window, const char* state) {
  const DpiScale scale = DpiScale::Of(window);
  RECT client{};
  ::GetClientRect(window, &client);
  std::printf("state %s\n", state);
  for (HWND control = ::GetWindow(window, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
    if (!::IsWindowVisible(control)) continue;
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    const int width = rect.right - rect.left;
    const int height = rect.bottom - rect.top;
    const std::wstring type = ClassOf(control);
    const LONG style = static_cast<LONG>(::GetWindowLongPtrW(control, GWL_STYLE));
    std::wstring text = TextOf(control);
    SIZE needs{0, 0};
    if (type == L"Button" && ((style & BS_TYPEMASK) == BS_COMMANDLINK || (style & BS_TYPEMASK) == BS_DEFCOMMANDLINK)) {
      // A command link lays out its caption and note itself: its own measure.
      SIZE ideal{width, 0};
      ::SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
      needs = SIZE{width, ideal.cy};
    } else if (type == L"Button") {
      // Inside a push button's frame and focus rectangle.
      needs = Extent(control, text, 0, false);
      needs.cx += 2 * scale(4);
      needs.cy += 2 * scale(3);
    } else if (type == L"SysLink") {
      text = WithoutTags(text);
      needs = Extent(control, text, width, true);
    } else if (type == L"Static" && (style & SS_TYPEMASK) == SS_ICON) {
      needs = SIZE{scale(32), scale(32)};
      text = L"(icon)";
    } else if (type == L"Static") {
      needs = Extent(control, text, width, true);
    }
    const bool inside = rect.left >= 0 && rect.top >= 0 && rect.right <= client.right && rect.bottom <= client.bottom;
    const bool fits = inside && needs.cx <= width && needs.cy <= height;
    std::printf("control %s %d %d needs %ld %ld %s %s\n", tarnwell::TextFromWide(type).c_str(), width, height,
                static_cast<long>(needs.cx), static_cast<long>(needs.cy), fits ? "fits" : "CLIPPED",
                tarnwell::TextFromWide(text).c_str());
  }
}

const char* Awareness() {
  switch (::GetAwarenessFromDpiAwarenessContext(::GetThreadDpiAwarenessContext())) {
    case DPI_AWARENESS_PER_MONITOR_AWARE: return "per-monitor";
    case DPI_AWARENESS_SYSTEM_AWARE: return "system";
    case DPI_AWARENESS_UNAWARE: return "unaware";
    default: return "unknown";
  }
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const bool download = argc >= 2 && std::wcscmp(argv[1], L"download") == 0;
  if (argc < 2 || (!download && std::wcscmp(argv[1], L"exists") != 0)) {
    std::fprintf(stderr, "usage: dialog-layout download|exists [DPI]\n");
    return 2;
  }
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  tarnwell::TaskDialogSettings settings =
      download ? tarnwell::DownloadDialogDesign("http://update.dolvin.example/fw_downloads.aspx")
               : tarnwell::ExistsDialogDesign();
  // Shown like the download dialog, so that this program keeps the control.
  settings.Modal = false;
  tarnwell::Win32TaskDialog dialog(settings);
  dialog.Show();
  HWND window = dialog.Window();
  if (argc >= 3) {
    const UINT dpi = static_cast<UINT>(std::wcstoul(argv[2], nullptr, 10));
    RECT where{};
    ::GetWindowRect(window, &where);
    ::SendMessageW(window, WM_DPICHANGED, MAKEWPARAM(dpi, dpi), reinterpret_cast<LPARAM>(&where));
  }
  std::printf("awareness %s\n", Awareness());
  if (download) {
    dialog.SetProgressPosition(50);
    dialog.SetExpandoLines("Time remaining: 23 hours, 59 minutes, 59 seconds");
    Report(window, "collapsed");
    ::SendMessageW(::GetDlgItem(window, kExpanderId), BM_CLICK, 0, 0);
    Report(window, "expanded");
  } else {
    Report(window, "shown");
  }
  // Everything drawn before "ready", so that a screenshot then shows it all.
  ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
  ::GdiFlush();
  RECT frame{};
  ::GetWindowRect(window, &frame);
  HDC dc = ::GetDC(window);
  std::printf("dpi %u\nsystem dpi %d\nwindow %ld %ld\nready\n", ::GetDpiForWindow(window),
              ::GetDeviceCaps(dc, LOGPIXELSY), static_cast<long>(frame.right - frame.left),
              static_cast<long>(frame.bottom - frame.top));
  ::ReleaseDC(window, dc);
  std::fflush(stdout);

  MSG message{};
  while (dialog.WindowExists() && ::GetMessageW(&message, nullptr, 0, 0) > 0) tarnwell::DispatchWindowMessage(&message);
  return 0;
}
