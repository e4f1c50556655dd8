#include "platform/win32/Win32TaskDialog.h"

#include <commctrl.h>
#include <shellapi.h>

#include <algorithm>

#include "platform/win32/DpiScale.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/Win32MessagePump.h"
#include "platform/win32/WideText.h"
#include "utils/Exception.h"
#include "platform/BusyCursor.h"

namespace tarnwell {

namespace {

constexpr wchar_t kWindowClass[] = L"TarnwellTaskDialog";
constexpr UINT kDestroyLater = WM_APP + 1;
constexpr UINT kOpenFooterLink = WM_APP + 2;
constexpr int kExpanderId = 1000;
constexpr int kFooterId = 1001;
// Lengths at 96 DPI; DpiScale turns them into the window's pixels.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kGap = 10;
constexpr int kButtonHeight = 26;
constexpr int kButtonPadding = 10;  // on each side of a push button's caption
constexpr int kMinButtonWidth = 75;
constexpr int kProgressHeight = 16;
constexpr int kCommandLinkHeight = 48;
constexpr int kCommandLinkGap = 4;
constexpr int kButtonGap = 8;
constexpr COLORREF kInstructionColour = RGB(0, 51, 153);

// One window class for every task dialog: a dialog of the dialog manager's,
// so that Enter, Tab, the arrows and the default button follow its rules.
// Registering it is process-wide by nature; the instance each window
// belongs to travels in GWLP_USERDATA.
void RegisterWindowClass(WNDPROC procedure) {
  WNDCLASSEXW existing{};
  existing.cbSize = sizeof existing;
  if (::GetClassInfoExW(::GetModuleHandleW(nullptr), kWindowClass, &existing)) return;
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof windowClass;
  windowClass.lpfnWndProc = procedure;
  windowClass.cbWndExtra = DLGWINDOWEXTRA;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hIcon = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(1));
  windowClass.hbrBackground = nullptr;  // painted in WM_ERASEBKGND
  windowClass.lpszClassName = kWindowClass;
  ::RegisterClassExW(&windowClass);
}

const wchar_t* SystemIcon(TaskDialogIcon icon) {
  switch (icon) {
    case TaskDialogIcon::Information: return IDI_INFORMATION;
    case TaskDialogIcon::Confirmation: return IDI_QUESTION;
    case TaskDialogIcon::None: break;
  }
  return nullptr;
}

int WrapWidth(const TaskDialogSettings& settings) {
  return settings.Width > 0 ? settings.Width : kDefaultTaskDialogWidth;
}

bool IsCommandLink(HWND control) {
  wchar_t name[16] = {};
  ::GetClassNameW(control, name, 16);
  const auto type = ::GetWindowLongPtrW(control, GWL_STYLE) & BS_TYPEMASK;
  return ::lstrcmpiW(name, WC_BUTTONW) == 0 && (type == BS_COMMANDLINK || type == BS_DEFCOMMANDLINK);
}

// The arrow keys move between a dialog's command links, as in the system's
// task dialog, and stop at the first and the last: the dialog manager's
// own arrow keys would go round.
LRESULT CALLBACK CommandLinkKeys(HWND link, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR) {
  switch (message) {
    case WM_GETDLGCODE: return ::DefSubclassProc(link, message, wParam, lParam) | DLGC_WANTARROWS;
    case WM_KEYDOWN: {
      const bool back = wParam == VK_UP || wParam == VK_LEFT;
      if (!back && wParam != VK_DOWN && wParam != VK_RIGHT) break;
      const HWND next = ::GetWindow(link, back ? GW_HWNDPREV : GW_HWNDNEXT);
      if (next != nullptr && IsCommandLink(next) && ::IsWindowEnabled(next)) {
        ::SendMessageW(::GetParent(link), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(next), TRUE);
      }
      return 0;
    }
    case WM_NCDESTROY: ::RemoveWindowSubclass(link, &CommandLinkKeys, 1); break;
    default: break;
  }
  return ::DefSubclassProc(link, message, wParam, lParam);
}

}  // namespace

Win32TaskDialog::Win32TaskDialog(TaskDialogSettings settings)
    : TaskDialog(std::move(settings)), designContent_(WideFromText(Settings().Content)) {
  RegisterWindowClass(&Win32TaskDialog::WindowProc);
}

Win32TaskDialog::~Win32TaskDialog() {
  // Destroyed with the dialog: no close event, no calls back into this object.
  if (window_) ::SetWindowLongPtrW(window_.get(), GWLP_USERDATA, 0);
}

// IsWindow also catches a handle whose window was destroyed behind window_'s back.
bool Win32TaskDialog::WindowExists() const { return window_ && ::IsWindow(window_.get()); }

void Win32TaskDialog::InvalidateWindow() {
  if (window_) ::InvalidateRect(window_.get(), nullptr, TRUE);
}

void Win32TaskDialog::SetDoubleBuffered(bool on) {
  // Nothing is remembered without a window, and ShowWindow builds each new one without
  // WS_EX_COMPOSITED, so this must be called again after every rebuild.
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
  dpi_ = DpiScale::Of(window).Dpi();
  CreateControls();
  Layout(true);
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::SetForegroundWindow(window);
  // Through the dialog manager, so that the focused button is the one Enter presses.
  if (focus_ != nullptr) ::SendMessageW(window, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus_), TRUE);
  ::UpdateWindow(window);
  if (s.Modal) RunModalLoop();
}

void Win32TaskDialog::RunModalLoop() {
  MSG msg{};
  while (!modalEnded_ && WindowExists()) {
    // The null window filter takes messages for all windows of this thread, so the others keep
    // being served while the dialog is up.
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    // Zero means WM_QUIT, which this call has consumed; it is posted again with its exit code so
    // that the outer loop ends too.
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
    // Only the flag is set, since the call may come from inside the window's own message;
    // RunModalLoop sees it once the dispatch returns and releases the window there.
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
  if (progress_ == nullptr) return;
  const auto previous = static_cast<int>(::SendMessageW(progress_, PBM_SETPOS, static_cast<WPARAM>(ProgressPosition()), 0));
  // Readers hear the bar as it moves: at most once a refresh, as it moves
  // no more often. Not every system's bar says so itself.
  if (previous != ProgressPosition()) {
    ::NotifyWinEvent(EVENT_OBJECT_VALUECHANGE, progress_, OBJID_CLIENT, CHILDID_SELF);
  }
}

void Win32TaskDialog::ContentChanged() {
  if (content_ == nullptr) return;
  ::SetWindowTextW(content_, WideFromText(Content()).c_str());
  Layout(false);
  // The content is the window's description: a waiting text is heard.
  ::NotifyWinEvent(EVENT_OBJECT_DESCRIPTIONCHANGE, window_.get(), OBJID_CLIENT, CHILDID_SELF);
}

void Win32TaskDialog::ExpandoLinesChanged() {
  if (expando_ == nullptr) return;
  ::SetWindowTextW(expando_, WideFromText(ExpandoLines()).c_str());
  // Collapsed text takes no room, so the layout can wait until ToggleExpando opens the area and
  // measures the current text.
  if (expanded_) Layout(false);
}

// Needs window_ and both fonts in place. The id also selects the font: -2 marks the instruction,
// -1 a control whose messages need no id. Position and size are placeholders for Layout to
// replace.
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
  whiteBrush_.reset(::CreateSolidBrush(RGB(255, 255, 255)));

  buttons_.clear();
  icon_ = instruction_ = content_ = progress_ = expander_ = expando_ = footer_ = nullptr;
  // The icon is drawn at the size of its control, which follows the DPI.
  if (SystemIcon(s.MainIcon) != nullptr) icon_ = AddControl(L"STATIC", L"", SS_ICON | SS_REALSIZECONTROL, -1);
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
  int defaultId = 0;  // what Enter presses while the focus is on no button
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
      if (button.Default && defaultId == 0) defaultId = button.Value;
      if (s.CommandLinks && list == &s.CustomButtons) ::SetWindowSubclass(control, &CommandLinkKeys, 1, 0);
      buttons_.push_back(control);
    }
  }
  if (!s.Footer.empty()) footer_ = AddControl(WC_LINK, WideFromText(s.Footer), WS_TABSTOP, kFooterId);
  focus_ = focus;
  if (defaultId != 0) ::SendMessageW(window_.get(), DM_SETDEFID, static_cast<WPARAM>(defaultId), 0);
  DescribeControls();
  UseDpi(dpi_);
}

void Win32TaskDialog::DescribeControls() {
  const TaskDialogSettings& s = Settings();
  const HWND content = content_;
  DescribeDialogToScreenReaders(window_.get(), [content](HWND) {
    return content != nullptr ? WindowTextWide(content) : std::wstring();
  });
  if (progress_ != nullptr) {
    // Named as the instruction says what it measures.
    DescribeToScreenReaders(progress_,
                            readerfacts::ProgressBar(WideFromText(s.Instruction.empty() ? s.Title : s.Instruction)));
  }
  if (expander_ != nullptr) {
    DescribeToScreenReaders(expander_, readerfacts::Expander());
    readerfacts::SetExpanded(expander_, false);
  }
  if (footer_ != nullptr) {
    DescribeToScreenReaders(footer_, readerfacts::Link([](HWND link) {
      ::PostMessageW(::GetParent(link), kOpenFooterLink, 0, 0);
    }));
  }
}

void Win32TaskDialog::OpenFooterLink() {
  if (footer_ == nullptr) return;
  LITEM item{};
  item.mask = LIF_ITEMINDEX | LIF_URL;
  item.iLink = 0;
  if (::SendMessageW(footer_, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item))) {
    ::ShellExecuteW(nullptr, L"open", item.szUrl, nullptr, nullptr, SW_SHOWNORMAL);
  }
}

void Win32TaskDialog::UseDpi(UINT dpi) {
  dpi_ = dpi;
  const DpiScale scale(dpi);
  LOGFONTW font = scale.MessageFont();
  UniqueFont text(::CreateFontIndirectW(&font));
  font.lfHeight = font.lfHeight * 3 / 2;
  UniqueFont instruction(::CreateFontIndirectW(&font));
  for (HWND control = ::GetWindow(window_.get(), GW_CHILD); control != nullptr;
       control = ::GetWindow(control, GW_HWNDNEXT)) {
    ::SendMessageW(control, WM_SETFONT,
                   reinterpret_cast<WPARAM>(control == instruction_ ? instruction.get() : text.get()), FALSE);
  }
  // The old fonts go only once no control uses them.
  textFont_ = std::move(text);
  instructionFont_ = std::move(instruction);
  if (icon_ != nullptr) {
    // The system's icon drawn for this size, not a 32-pixel one stretched.
    const int size = scale(kIconSize);
    auto* image = static_cast<HICON>(::LoadImageW(nullptr, SystemIcon(Settings().MainIcon), IMAGE_ICON, size, size, 0));
    ::SendMessageW(icon_, STM_SETICON, reinterpret_cast<WPARAM>(image), 0);
    iconImage_.reset(image);
  }
}

// DT_CALCRECT draws nothing and only extends the rectangle downwards for the wrapped lines. The
// font has to be selected first, or the device context's own font would be measured. The result is
// at least 1, even for empty text.
int Win32TaskDialog::TextHeight(const std::wstring& text, HFONT font, int width) const {
  HDC dc = ::GetDC(window_.get());
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT rect{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_.get(), dc);
  return std::max<int>(rect.bottom - rect.top, 1);
}

int Win32TaskDialog::TextWidth(const std::wstring& text, HFONT font) const {
  HDC dc = ::GetDC(window_.get());
  HGDIOBJ old = ::SelectObject(dc, font);
  RECT rect{0, 0, 0, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  ::SelectObject(dc, old);
  ::ReleaseDC(window_.get(), dc);
  return rect.right - rect.left;
}

void Win32TaskDialog::Layout(bool centre, const POINT* topLeft) {
  const TaskDialogSettings& s = Settings();
  const DpiScale scale(dpi_);
  const int margin = scale(kMargin);
  const int gap = scale(kGap);
  const int iconSize = scale(kIconSize);
  const int width = scale(WrapWidth(s));
  const int textLeft = margin + (icon_ != nullptr ? iconSize + gap : 0);
  const int clientWidth = textLeft + width + margin;
  const auto place = [](HWND control, int x, int y, int w, int h) {
    ::SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };

  int y = margin;
  if (icon_ != nullptr) place(icon_, margin, y, iconSize, iconSize);
  if (instruction_ != nullptr) {
    const int h = TextHeight(WideFromText(s.Instruction), instructionFont_.get(), width);
    place(instruction_, textLeft, y, width, h);
    y += h + gap;
  }
  if (content_ != nullptr) {
    // A later, shorter content keeps the design's room: the bar stays put.
    const int h = std::max(TextHeight(WideFromText(s.Content), textFont_.get(), width),
                           TextHeight(designContent_, textFont_.get(), width));
    place(content_, textLeft, y, width, h);
    y += h + gap;
  }
  if (expando_ != nullptr) {
    ::ShowWindow(expando_, expanded_ ? SW_SHOW : SW_HIDE);
    if (expanded_) {
      const int h = TextHeight(WideFromText(ExpandoLines()), textFont_.get(), width);
      place(expando_, textLeft, y, width, h);
      y += h + gap;
    }
  }
  if (progress_ != nullptr) {
    place(progress_, textLeft, y, width, scale(kProgressHeight));
    y += scale(kProgressHeight) + gap;
  }
  if (s.CommandLinks) {
    for (std::size_t i = 0; i < s.CustomButtons.size() && i < buttons_.size(); ++i) {
      // The control measures its caption and note itself, in its own font.
      SIZE ideal{width, 0};
      ::SendMessageW(buttons_[i], BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
      const int h = std::max<int>(ideal.cy, scale(kCommandLinkHeight));
      place(buttons_[i], textLeft, y, width, h);
      y += h + scale(kCommandLinkGap);
    }
  }
  y = std::max(y, margin + iconSize + gap);
  bandTop_ = y;

  // The button band: the expander on the left, push buttons on the right,
  // each as wide as its caption needs.
  const std::size_t firstPush = s.CommandLinks ? s.CustomButtons.size() : 0;
  const bool band = expander_ != nullptr || firstPush < buttons_.size();
  if (band) {
    y += gap;
    const int buttonHeight =
        std::max(scale(kButtonHeight), TextHeight(L"Ag", textFont_.get(), width) + scale(kButtonPadding));
    const auto buttonWidth = [&](const std::wstring& caption) {
      return std::max(scale(kMinButtonWidth), TextWidth(caption, textFont_.get()) + 2 * scale(kButtonPadding));
    };
    if (expander_ != nullptr) {
      const std::wstring show = WideFromText(s.ExpandoShowText);
      const std::wstring hide = WideFromText(s.ExpandoHideText);
      ::SetWindowTextW(expander_, (expanded_ ? hide : show).c_str());
      place(expander_, margin, y, std::max(buttonWidth(show), buttonWidth(hide)), buttonHeight);
    }
    int right = clientWidth - margin;
    for (std::size_t i = buttons_.size(); i-- > firstPush;) {
      wchar_t caption[256] = {};
      ::GetWindowTextW(buttons_[i], caption, 256);
      const int w = buttonWidth(caption);
      right -= w;
      place(buttons_[i], right, y, w, buttonHeight);
      right -= scale(kButtonGap);
    }
    y += buttonHeight + gap;
  }
  if (footer_ != nullptr) {
    y += scale(4);
    const int h = TextHeight(WithoutLinkMarkup(WideFromText(s.Footer)), textFont_.get(), clientWidth - 2 * margin);
    place(footer_, margin, y, clientWidth - 2 * margin, h + scale(4));
    y += h + scale(4) + gap;
  }
  const int clientHeight = y;

  RECT frame{0, 0, clientWidth, clientHeight};
  ::AdjustWindowRectExForDpi(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_.get(), GWL_STYLE)), FALSE,
                             static_cast<DWORD>(::GetWindowLongPtrW(window_.get(), GWL_EXSTYLE)), dpi_);
  const int w = frame.right - frame.left;
  const int h = frame.bottom - frame.top;
  if (centre) {
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    ::SetWindowPos(window_.get(), nullptr, work.left + (work.right - work.left - w) / 2,
                   work.top + (work.bottom - work.top - h) / 2, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  } else if (topLeft != nullptr) {
    ::SetWindowPos(window_.get(), nullptr, topLeft->x, topLeft->y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  } else {
    ::SetWindowPos(window_.get(), nullptr, 0, 0, w, h, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  ::InvalidateRect(window_.get(), nullptr, TRUE);
}

void Win32TaskDialog::ToggleExpando() {
  expanded_ = !expanded_;
  Layout(false);
  readerfacts::SetExpanded(expander_, expanded_);
}

LRESULT CALLBACK Win32TaskDialog::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(create->lpCreateParams));
  }
  auto* self = reinterpret_cast<Win32TaskDialog*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || !self->window_ || self->window_.get() != window) {
    return ::DefDlgProcW(window, message, wParam, lParam);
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
      if (HIWORD(wParam) != BN_CLICKED) return 0;
      if (id == IDCANCEL) {
        EscapePressed();
      } else if (id == kExpanderId) {
        ToggleExpando();
      } else if (lParam != 0) {
        ButtonPressed(id);
      }
      return 0;
    }
    case kOpenFooterLink: OpenFooterLink(); return 0;
    case WM_CLOSE: CloseRequested(); return 0;
    case WM_DPICHANGED: {
      // Moved to a screen of another DPI, or the user changed its scale:
      // the system proposes where the window goes; its size is the layout's.
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      const POINT topLeft{suggested->left, suggested->top};
      UseDpi(HIWORD(wParam));
      Layout(false, &topLeft);
      return 0;
    }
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
  return ::DefDlgProcW(window, message, wParam, lParam);
}

}  // namespace tarnwell
