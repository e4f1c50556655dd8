// What the crash cases read of a box on screen, from outside as a screen
// reader would: the first visible top-level window with that exact title,
// its client size and DPI, then each of its controls in Tab order with its
// class, text (an edit's first line and length), place in the client area,
// and whether it is visible, the default button and focused. Tab-separated:
//   window  TITLE  WIDTH HEIGHT  dpi=DPI
//   CLASS  TEXT  X Y WIDTH HEIGHT  FLAGS[  chars=N]
//
//   inspect-window.exe TITLE

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr,
                                         nullptr);
  std::string narrow(static_cast<std::size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), size, nullptr, nullptr);
  return narrow;
}

// Through the window's own thread, which marshals the text across processes.
std::wstring TextOf(HWND window) {
  DWORD_PTR length = 0;
  if (!::SendMessageTimeoutW(window, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return {};
  std::wstring text(length + 1, L'\0');
  DWORD_PTR got = 0;
  ::SendMessageTimeoutW(window, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()), SMTO_ABORTIFHUNG, 5000,
                        &got);
  text.resize(got);
  return text;
}

struct Search {
  std::wstring title;
  HWND found = nullptr;
};

BOOL CALLBACK FindTitled(HWND window, LPARAM search) {
  auto* s = reinterpret_cast<Search*>(search);
  if (!::IsWindowVisible(window) || TextOf(window) != s->title) return TRUE;
  s->found = window;
  return FALSE;
}

BOOL CALLBACK Collect(HWND child, LPARAM children) {
  reinterpret_cast<std::vector<HWND>*>(children)->push_back(child);
  return TRUE;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: inspect-window.exe TITLE\n");
    return 2;
  }
  Search search{argv[1]};
  ::EnumWindows(FindTitled, reinterpret_cast<LPARAM>(&search));
  if (search.found == nullptr) {
    std::fprintf(stderr, "no visible window titled %ls\n", argv[1]);
    return 1;
  }
  HWND window = search.found;
  GUITHREADINFO gui{};
  gui.cbSize = sizeof gui;
  ::GetGUIThreadInfo(::GetWindowThreadProcessId(window, nullptr), &gui);
  RECT client{};
  ::GetClientRect(window, &client);
  std::printf("window\t%s\t%ld %ld\tdpi=%u\n", Utf8(search.title).c_str(), client.right, client.bottom,
              ::GetDpiForWindow(window));
  std::vector<HWND> children;
  ::EnumChildWindows(window, Collect, reinterpret_cast<LPARAM>(&children));
  for (HWND child : children) {
    wchar_t className[64] = {};
    ::GetClassNameW(child, className, 64);
    const std::wstring text = TextOf(child);
    const std::wstring firstLine = text.substr(0, text.find_first_of(L"\r\n"));
    RECT at{};
    ::GetWindowRect(child, &at);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&at), 2);
    std::string flags = ::IsWindowVisible(child) ? "visible" : "hidden";
    const auto style = static_cast<DWORD>(::GetWindowLongPtrW(child, GWL_STYLE));
    if (::lstrcmpiW(className, L"Button") == 0 && (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) flags += ",default";
    if (child == gui.hwndFocus) flags += ",focus";
    std::printf("%s\t%s\t%ld %ld %ld %ld\t%s", Utf8(className).c_str(), Utf8(firstLine).c_str(), at.left, at.top,
                at.right - at.left, at.bottom - at.top, flags.c_str());
    if (::lstrcmpiW(className, L"Edit") == 0) std::printf("\tchars=%zu", text.size());
    std::printf("\n");
  }
  return 0;
}
