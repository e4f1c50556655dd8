#include "platform/win32/Win32TaskDialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/win32/Win32MessagePump.h"
#include "platform/win32/WideText.h"
#include "utils/Exception.h"
#include "platform/BusyCursor.h"

namespace tarnwell {

namespace {

constexpr wchar_t kWindowClass[] = L"TarnwellTaskDialog";
constexpr UINT kDestroyLater = WM_APP + 1;
constexpr int kExpanderId = 1000;
constexpr int kFooterId = 1001;
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kGap = 10;
constexpr int kButtonHeight = 26;
constexpr COLORREF kInstructionColour = RGB(0, 51, 153);

// One window class for every task dialog. Registering it is process-wide by
// nature; the instance each window belongs to travels in GWLP_USERDATA.
void RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kWindowClass, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  windowClass.hbrBackground = nullptr;  // painted in WM_ERASEBKGND
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassExW(&windowClass);
}

LOGFONTW MessageFont() {
  NONCLIENTMETRICSW metrics{};
  metrics.cbSize = sizeof metrics;
  ::SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0);
  return metrics.lfMessageFont;
}

const wchar_t* SystemIcon(TaskDialogIcon icon) {
  switch (icon) {
    case TaskDialogIcon::Information: return IDI_INFORMATION;
    case TaskDialogIcon::Confirmation: return IDI_QUESTION;
    case TaskDialogIcon::None: break;
  }
  return nullptr;
}

int TextWidth(const TaskDialogSettings& settings) {
  return settings.Width > 0 ? settings.Width : kDefaultTaskDialogWidth;
}

}  // namespace

Win32TaskDialog::Win32TaskDialog(TaskDialogSettings settings) : TaskDialog(std::move(settings)) {
  RegisterWindowClass(&Win32TaskDialog::WindowProc);
}

Win32TaskDialog::~Win32TaskDialog() {
  // Destroyed with the dialog: no close event, no calls back into this object.
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

bool Win32TaskDialog::WindowExists() const { return window_ && ::IsWindow(window_.get()); }

void Win32TaskDialog::InvalidateWindow() {
  if (window_) ::InvalidateRect(window_.get(), nullptr, TRUE);
}

void Win32TaskDialog::SetDoubleBuffered(bool on) {
  if (!window_) return;
  const LONG_PTR style = ::GetWindowLongPtrW(window_.get(), GWL_EXSTYLE);
  ::SetWindowLongPtrW(window_.get(), GWL_EXSTYLE, on ? (style | WS_EX_COMPOSITED) : (style & ~WS_EX_COMPOSITED));
}

void Win32TaskDialog::ShowWindow() {
  if (window_ && ::IsWindowVisible(window_.get())) {
    ::SetForegroundWindow(window_.get());
    return;
  }
  window_.reset();
  const TaskDialogSettings& s = Settings();
  DWORD style = WS_POPUP | WS_CAPTION | WS_CLIPCHILDREN;
  if (s.AllowCancel) style |= WS_SYSMENU;
  if (s.AllowMinimize) style |= WS_SYSMENU | WS_MINIMIZEBOX;
  DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_CONTROLPARENT;
  if (s.TopMost) exStyle |= WS_EX_TOPMOST;
  HWND window = ::CreateWindowExW(exStyle, kWindowClass, WideFromText(s.Title).c_str(), style, CW_USEDEFAULT,
                                  CW_USEDEFAULT, 100, 100, nullptr, nullptr, ::GetModuleHandleW(nullptr), this);
  if (window == nullptr) throw Exception("Cannot create the dialog window: " + SystemErrorText(::GetLastError()));
  window_.reset(window);
  expanded_ = false;
  modalEnded_ = false;
  contentHeight_ = 0;
  CreateControls();
  Layout(true);
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::SetForegroundWindow(window);
  if (focus_ != nullptr) ::SetFocus(focus_);
  ::UpdateWindow(window);
  if (s.Modal) RunModalLoop();
}

void Win32TaskDialog::RunModalLoop() {
  MSG msg{};
  while (!modalEnded_ && WindowExists()) {
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      break;
    }
    if (got < 0) break;
    DispatchWindowMessage(&msg);
  }
  window_.reset();
}

void Win32TaskDialog::EndWindow() {
  if (Settings().Modal) {
    modalEnded_ = true;
    return;
  }
  // Hidden at once, destroyed at the next pump: the close may come from inside
  // one of this window's own messages.
  if (!window_) return;
  ::ShowWindow(window_.get(), SW_HIDE);
  ::PostMessageW(window_.get(), kDestroyLater, 0, 0);
}

void Win32TaskDialog::ProgressChanged() {
  if (progress_ != nullptr) ::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(ProgressPosition()), 0);
}

void Win32TaskDialog::ContentChanged() {
  if (content_ == nullptr) return;
  ::SetWindowTextW(content_, WideFromText(Content()).c_str());
  Layout(false);
}

void Win32TaskDialog::ExpandoLinesChanged() {
  if (expando_ == nullptr) return;
  ::SetWindowTextW(expando_, WideFromText(ExpandoLines()).c_str());
  if (expanded_) Layout(false);
}

HWND Win32TaskDialog::AddControl(const wchar_t* windowClass, const std::wstring& text, DWORD style, int id) {
  HWND control =
      ::CreateWindowExW(0, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, window_.get(),
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), ::GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) throw Exception("Cannot create a dialog control: " + SystemErrorText(::GetLastError()));
  const bool isInstruction = id == -2;
  ::SendMessageW(control, WM_SETFONT,
                 reinterpret_cast<WPARAM>(isInstruction ? instructionFont_.get() : textFont_.get()), FALSE);
  return control;
}

void Win32TaskDialog::CreateControls() {
  const TaskDialogSettings& s = Settings();
  LOGFONTW font = MessageFont();
  textFont_.reset(::CreateFontIndirectW(&font));
  font.lfHeight = font.lfHeight * 3 / 2;
  instructionFont_.reset(::CreateFontIndirectW(&font));
  whiteBrush_.reset(::CreateSolidBrush(RGB(255, 255, 255)));

  buttons_.clear();
  icon_ = instruction_ = content_ = progress_ = expander_ = expando_ = footer_ = nullptr;
  if (const wchar_t* icon = SystemIcon(s.MainIcon)) {
    icon_ = AddControl(L"STATIC", L"", SS_ICON, -1);
    ::SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(::LoadIconW(nullptr, icon)), 0);
  }
  if (!s.Instruction.empty()) instruction_ = AddControl(L"STATIC", WideFromText(s.Instruction), SS_NOPREFIX, -2);
  if (!s.Content.empty()) content_ = AddControl(L"STATIC", WideFromText(s.Content), SS_NOPREFIX, -1);
  if (s.ProgressBar) {
    progress_ = AddControl(PROGRESS_CLASSW, L"", 0, -1);
    ::SendMessageW(progress_, PBM_SETRANGE32, static_cast<WPARAM>(s.ProgressMin), static_cast<LPARAM>(s.ProgressMax));
    ProgressChanged();
  }
  if (s.ExpandoVisible) {
    expander_ = AddControl(L"BUTTON", WideFromText(s.ExpandoShowText), BS_PUSHBUTTON | WS_TABSTOP, kExpanderId);
    expando_ = AddControl(L"STATIC", WideFromText(s.ExpandoLines), SS_NOPREFIX, -1);
    ::ShowWindow(expando_, SW_HIDE);
  }
  HWND focus = nullptr;
  bool focusIsDefault = false;
  for (const auto* list : {&s.CustomButtons, &s.CommonButtons}) {
    for (const TaskDialogButton& button : *list) {
      DWORD style = WS_TABSTOP;
      if (s.CommandLinks && list == &s.CustomButtons) {
        style |= button.Default ? BS_DEFCOMMANDLINK : BS_COMMANDLINK;
      } else {
        style |= button.Default ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
      }
      HWND control = AddControl(L"BUTTON", WideFromText(button.Caption), style, button.Value);
      if (s.CommandLinks && !button.Info.empty()) {
        const std::wstring note = WideFromText(button.Info);
        ::SendMessageW(control, BCM_SETNOTE, 0, reinterpret_cast<LPARAM>(note.c_str()));
      }
      if (!focusIsDefault && (button.Default || focus == nullptr)) {
        focus = control;
        focusIsDefault = button.Default;
      }
      buttons_.push_back(control);
    }
  }
  if (!s.Footer.empty()) footer_ = AddControl(WC_LINK, WideFromText(s.Footer), WS_TABSTOP, kFooterId);
  focus_ = focus;
}

int Win32TaskDialog::TextHeight(const std::wstring& text, HFONT font, int width) const {
  HDC dc = ::GetDC(window_.get());
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT rect{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_.get(), dc);
  return std::max<int>(rect.bottom - rect.top, 1);
}

void Win32TaskDialog::Layout(bool centre) {
  const TaskDialogSettings& s = Settings();
  const int width = TextWidth(s);
  const int textLeft = kMargin + (icon_ != nullptr ? kIconSize + kGap : 0);
  const int clientWidth = textLeft + width + kMargin;
  const auto place = [](HWND control, int x, int y, int w, int h) {
    ::SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };

  int y = kMargin;
  if (icon_ != nullptr) place(icon_, kMargin, y, kIconSize, kIconSize);
  if (instruction_ != nullptr) {
    const int h = TextHeight(WideFromText(s.Instruction), instructionFont_.get(), width);
    place(instruction_, textLeft, y, width, h);
    y += h + kGap;
  }
  if (content_ != nullptr) {
    // A later, shorter content keeps the first one's room: the bar stays put.
    contentHeight_ = std::max(contentHeight_, TextHeight(WideFromText(s.Content), textFont_.get(), width));
    place(content_, textLeft, y, width, contentHeight_);
    y += contentHeight_ + kGap;
  }
  if (expando_ != nullptr) {
    ::ShowWindow(expando_, expanded_ ? SW_SHOW : SW_HIDE);
    if (expanded_) {
      const int h = TextHeight(WideFromText(ExpandoLines()), textFont_.get(), width);
      place(expando_, textLeft, y, width, h);
      y += h + kGap;
    }
  }
  if (progress_ != nullptr) {
    place(progress_, textLeft, y, width, 16);
    y += 16 + kGap;
  }
  if (s.CommandLinks) {
    for (std::size_t i = 0; i < s.CustomButtons.size() && i < buttons_.size(); ++i) {
      SIZE ideal{width, 0};
      ::SendMessageW(buttons_[i], BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
      const int h = std::max<int>(ideal.cy, 48);
      place(buttons_[i], textLeft, y, width, h);
      y += h + 4;
    }
  }
  y = std::max(y, kMargin + kIconSize + kGap);
  bandTop_ = y;

  // The button band: the expander on the left, push buttons on the right.
  const std::size_t firstPush = s.CommandLinks ? s.CustomButtons.size() : 0;
  const bool band = expander_ != nullptr || firstPush < buttons_.size();
  if (band) {
    y += kGap;
    if (expander_ != nullptr) {
      ::SetWindowTextW(expander_, WideFromText(expanded_ ? s.ExpandoHideText : s.ExpandoShowText).c_str());
      place(expander_, kMargin, y, 130, kButtonHeight);
    }
    int right = clientWidth - kMargin;
    for (std::size_t i = buttons_.size(); i-- > firstPush;) {
      wchar_t caption[256] = {};
      ::GetWindowTextW(buttons_[i], caption, 256);
      const int w = std::max(75, static_cast<int>(std::wcslen(caption)) * 7 + 16);
      right -= w;
      place(buttons_[i], right, y, w, kButtonHeight);
      right -= 8;
    }
    y += kButtonHeight + kGap;
  }
  if (footer_ != nullptr) {
    y += 4;
    const int h = TextHeight(WideFromText(s.Footer), textFont_.get(), clientWidth - 2 * kMargin);
    place(footer_, kMargin, y, clientWidth - 2 * kMargin, h + 4);
    y += h + 4 + kGap;
  }
  const int clientHeight = y;

  RECT frame{0, 0, clientWidth, clientHeight};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_.get(), GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window_.get(), GWL_EXSTYLE)));
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  if (centre) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(window_.get(), nullptr, work.left + (work.right - work.left - w) / 2,
                   work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    ::SetWindowPos(window_.get(), nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  ::InvalidateRect(window_.get(), nullptr, TRUE);
}

void Win32TaskDialog::ToggleExpando() {
  expanded_ = !expanded_;
  Layout(false);
}

LRESULT CALLBACK Win32TaskDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32TaskDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || !self->window_ || self->window_.get() != window) {
    return ::DefWindowProcW(window, message, wParam, lParam);
  }
  // An exception must not cross the system's code; the pump raises it again
  // once DispatchMessage has returned.
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (...) {
    HoldWindowFailure(std::current_exception());
    return 0;
  }
}

LRESULT Win32TaskDialog::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = window_.get();
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) {
        EscapePressed();
      } else if (id == kExpanderId) {
        ToggleExpando();
      } else if (HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        ButtonPressed(id);
      }
      return 0;
    }
    case WM_CLOSE: CloseRequested(); return 0;
    case WM_NOTIFY: {
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == kFooterId && (header->code == NM_CLICK || header->code == NM_RETURN)) {
        const auto* link = reinterpret_cast<const NMLINK*>(lParam);
        ::ShellExecuteW(nullptr, L"open", link->item.szUrl, nullptr, nullptr, SW_SHOWNORMAL);
      }
      return 0;
    }
    case WM_ERASEBKGND: {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      RECT client{};
      ::GetClientRect(window, &client);
      RECT upper = client;
      upper.bottom = bandTop_;
      RECT lower = client;
      lower.top = bandTop_;
      ::FillRect(dc, &upper, whiteBrush_.get());
      ::FillRect(dc, &lower, ::GetSysColorBrush(COLOR_BTNFACE));
      return 1;
    }
    case WM_CTLCOLORSTATIC: {
      const HDC dc = reinterpret_cast<HDC>(wParam);
      const HWND control = reinterpret_cast<HWND>(lParam);
      RECT where{};
      ::GetWindowRect(control, &where);
      ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&where), 2);
      if (control == instruction_) ::SetTextColor(dc, kInstructionColour);
      if (where.top < bandTop_) {
        ::SetBkColor(dc, RGB(255, 255, 255));
        return reinterpret_cast<LRESULT>(whiteBrush_.get());
      }
      ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
      return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_SETCURSOR:
      if (!IsDefaultCursorShown()) {
        ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
        return TRUE;
      }
      break;
    case kDestroyLater: window_.reset(); return 0;
    default: break;
  }
  return ::DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace tarnwell
