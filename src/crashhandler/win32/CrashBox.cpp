#include "crashhandler/win32/CrashBox.h"

#include <algorithm>
#include <utility>

#include "platform/win32/DpiScale.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/WideText.h"
#include "utils/Exception.h"

namespace tarnwell {

namespace {

// Sent to the box to end it from another thread; wParam is the button.
constexpr UINT kEndMessage = WM_APP + 1;
constexpr int kMessageId = 10;
constexpr int kReportId = 11;

// The layout, in units of 1/96 inch.
constexpr int kMargin = 12;
constexpr int kIconSize = 32;
constexpr int kGap = 10;
constexpr int kButtonMinWidth = 75;
constexpr int kButtonMinHeight = 23;
constexpr int kButtonPadding = 10;  // each side of a button's text
constexpr int kButtonGap = 7;
constexpr int kBandPadding = 10;  // above and below the buttons
constexpr int kMessageMinWidth = 280;
constexpr int kMessageMaxWidth = 520;
// Longer messages are cut on screen; the report shows them whole.
constexpr int kMessageMaxHeight = 400;
constexpr int kReportMinWidth = 760;
constexpr int kReportHeight = 360;
constexpr int kReportMinHeight = 80;  // on a screen too small for the whole height
constexpr int kReportPointSize = 9;

// A dialog of the system's dialog class with no controls: they are made in
// code, so that they can be laid out at any DPI.
std::vector<WORD> EmptyDialogTemplate(DWORD style, DWORD exStyle) {
  // The template, then empty menu, class and title.
  std::vector<WORD> words(sizeof(DLGTEMPLATE) / sizeof(WORD) + 3, 0);
  auto* dialog = reinterpret_cast<DLGTEMPLATE*>(words.data());
  dialog->style = style;
  dialog->dwExtendedStyle = exStyle;
  return words;
}

std::wstring WithWindowsLineEnds(const std::string& text) {
  std::wstring wide;
  for (const wchar_t c : WideFromText(text)) {
    if (c == L'\n') wide += L'\r';
    wide += c;
  }
  return wide;
}

struct Extent {
  int width;
  int height;
};

// Width and height of text drawn with font; wrapped at width when given.
Extent TextExtent(HWND window, HFONT font, const std::wstring& text, UINT flags, int width = 0) {
  HDC dc = ::GetDC(window);
  const HGDIOBJ old = ::SelectObject(dc, font);
  RECT rect{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, DT_CALCRECT | flags);
  ::SelectObject(dc, old);
  ::ReleaseDC(window, dc);
  return {static_cast<int>(rect.right - rect.left), static_cast<int>(rect.bottom - rect.top)};
}

std::wstring WindowText(HWND control) {
  std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

RECT WorkAreaOf(HWND window) {
  MONITORINFO monitor{};
  monitor.cbSize = sizeof monitor;
  if (::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return monitor.rcWork;
  RECT work{};
  ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

}  // namespace

CrashBox::CrashBox(CrashBoxContent content, Pressed pressed)
    : content_(std::move(content)), pressed_(std::move(pressed)) {
  DWORD style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
  if (content_.cancelButton != 0) style |= WS_SYSMENU;
  DWORD exStyle = WS_EX_DLGMODALFRAME | WS_EX_APPWINDOW;
  if (!content_.activate) exStyle |= WS_EX_NOACTIVATE | WS_EX_TOPMOST;
  const std::vector<WORD> dialog = EmptyDialogTemplate(style, exStyle);
  HWND window = ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(dialog.data()),
                                             nullptr, DialogProc, reinterpret_cast<LPARAM>(this));
  if (window == nullptr) throw Exception("Cannot create the box's window: " + SystemErrorText(::GetLastError()));
  window_.reset(window);
  ::SetWindowTextW(window, WideFromText(content_.title).c_str());

  message_ = AddControl(L"STATIC", WideFromText(content_.message), SS_NOPREFIX | SS_EDITCONTROL, 0, kMessageId);
  bool first = true;
  for (const CrashBoxButton& button : content_.buttons) {
    DWORD buttonStyle = WS_TABSTOP | (button.id == content_.defaultButton ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON);
    if (first) buttonStyle |= WS_GROUP;
    first = false;
    buttons_.push_back(AddControl(L"BUTTON", WideFromText(button.text), buttonStyle, 0, button.id));
  }
  if (content_.report) {
    report_ = AddControl(L"EDIT", L"",
                         WS_TABSTOP | WS_GROUP | WS_VSCROLL | WS_HSCROLL | ES_MULTILINE | ES_READONLY |
                             ES_AUTOVSCROLL | ES_AUTOHSCROLL,
                         WS_EX_CLIENTEDGE, kReportId);
    // The default limit is 32767 characters.
    ::SendMessageW(report_, EM_SETLIMITTEXT, 0, 0);
    ::ShowWindow(report_, SW_HIDE);
    SetReport(*content_.report);
  }
  if (content_.defaultButton != 0) ::SendMessageW(window, DM_SETDEFID, static_cast<WPARAM>(content_.defaultButton), 0);
  // The message is the box's description: a reader says it as the box opens.
  const HWND shown = message_;
  DescribeDialogToScreenReaders(window, [shown](HWND) { return WindowTextWide(shown); });
  if (report_ != nullptr) DescribeToScreenReaders(report_, readerfacts::Edit(L"Bug Report"));
}

CrashBox::~CrashBox() {
  // No calls back into this object while the window goes.
  if (window_) ::SetWindowLongPtrW(window_.get(), DWLP_USER, 0);
}

HWND CrashBox::AddControl(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, int id) {
  HWND control = ::CreateWindowExW(exStyle, windowClass, text.c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0,
                                   window_.get(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                   ::GetModuleHandleW(nullptr), nullptr);
  if (control == nullptr) throw Exception("Cannot create a control of the box: " + SystemErrorText(::GetLastError()));
  return control;
}

void CrashBox::SetReport(const std::string& report) {
  if (report_ != nullptr) ::SetWindowTextW(report_, WithWindowsLineEnds(report).c_str());
}

void CrashBox::LayOut(UINT dpi) {
  HWND window = window_.get();
  const DpiScale scaled(dpi);
  if (dpi != dpi_ || !textFont_) {
    dpi_ = dpi;
    LOGFONTW font = scaled.MessageFont();
    textFont_.reset(::CreateFontIndirectW(&font));
    font.lfHeight = -::MulDiv(kReportPointSize, static_cast<int>(dpi), 72);
    font.lfWidth = 0;
    font.lfWeight = FW_NORMAL;
    font.lfItalic = FALSE;
    font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    ::lstrcpynW(font.lfFaceName, L"Consolas", LF_FACESIZE);
    reportFont_.reset(::CreateFontIndirectW(&font));
    for (HWND control : buttons_) ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_.get()), FALSE);
    ::SendMessageW(message_, WM_SETFONT, reinterpret_cast<WPARAM>(textFont_.get()), FALSE);
    if (report_ != nullptr) ::SendMessageW(report_, WM_SETFONT, reinterpret_cast<WPARAM>(reportFont_.get()), FALSE);
    iconSize_ = scaled(kIconSize);
    // The system's icon drawn for this size, not the 32-pixel one stretched.
    HANDLE icon = ::LoadImageW(nullptr, content_.icon, IMAGE_ICON, iconSize_, iconSize_, 0);
    icon_.reset(icon != nullptr ? static_cast<HICON>(icon) : ::CopyIcon(::LoadIconW(nullptr, content_.icon)));
  }
  const auto place = [](HWND control, int x, int y, int w, int h) {
    ::SetWindowPos(control, nullptr, x, y, w, h, SWP_NOZORDER | SWP_NOACTIVATE);
  };
  const int margin = scaled(kMargin);
  const int gap = scaled(kGap);

  // What the work area leaves for the box's content, beside the frame.
  const auto style = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_STYLE));
  const auto exStyle = static_cast<DWORD>(::GetWindowLongPtrW(window, GWL_EXSTYLE));
  RECT frameOnly{0, 0, 0, 0};
  ::AdjustWindowRectExForDpi(&frameOnly, style, FALSE, exStyle, dpi);
  const RECT work = WorkAreaOf(window);
  const int room = std::max(scaled(kButtonMinWidth),
                            static_cast<int>(work.right - work.left - (frameOnly.right - frameOnly.left)) - 2 * margin);
  const int roomHigh = static_cast<int>(work.bottom - work.top - (frameOnly.bottom - frameOnly.top));

  // The buttons, each as wide as its text needs, in rows of as many as fit
  // in the room: the box never grows wider than a small screen.
  std::vector<int> widths;
  int buttonHeight = scaled(kButtonMinHeight);
  std::vector<std::size_t> rowStarts;
  std::vector<int> rowWidths;
  for (HWND button : buttons_) {
    const Extent text = TextExtent(window, textFont_.get(), WindowText(button), DT_SINGLELINE);
    widths.push_back(std::max(scaled(kButtonMinWidth), text.width + 2 * scaled(kButtonPadding)));
    buttonHeight = std::max(buttonHeight, text.height + scaled(8));
    if (rowWidths.empty() || rowWidths.back() + scaled(kButtonGap) + widths.back() > room) {
      rowStarts.push_back(widths.size() - 1);
      rowWidths.push_back(widths.back());
    } else {
      rowWidths.back() += scaled(kButtonGap) + widths.back();
    }
  }
  const int row = rowWidths.empty() ? 0 : *std::max_element(rowWidths.begin(), rowWidths.end());

  // The message beside the icon, as wide as it needs within its bounds, or as the button row.
  const std::wstring message = WideFromText(content_.message);
  const UINT messageFlags = DT_NOPREFIX | DT_EXPANDTABS | DT_EDITCONTROL;
  const int iconArea = iconSize_ + gap;
  const int natural = TextExtent(window, textFont_.get(), message, messageFlags).width;
  const int widest = std::max(std::min(scaled(kMessageMaxWidth), room - iconArea), row - iconArea);
  const int messageWidth0 = std::clamp(natural, std::min(scaled(kMessageMinWidth), widest), widest);
  int contentWidth = std::max(row, iconArea + messageWidth0);
  if (reportShown_) contentWidth = std::max(contentWidth, std::min(scaled(kReportMinWidth), room));
  const int messageWidth = contentWidth - iconArea;
  const int messageHeight =
      std::min(TextExtent(window, textFont_.get(), message, messageFlags | DT_WORDBREAK, messageWidth).height,
               scaled(kMessageMaxHeight));

  iconAt_ = {margin, margin};
  const int upper = std::max(iconSize_, messageHeight);
  // A line or two stands level with the icon's middle.
  place(message_, margin + iconArea, margin + (upper - messageHeight) / 2, messageWidth, messageHeight);
  int y = margin + upper + margin;
  bandTop_ = y;
  if (!buttons_.empty()) {
    y += scaled(kBandPadding);
    for (std::size_t r = 0; r < rowStarts.size(); ++r) {
      if (r > 0) y += buttonHeight + scaled(kButtonGap);
      const std::size_t end = r + 1 < rowStarts.size() ? rowStarts[r + 1] : buttons_.size();
      int x = margin + contentWidth - rowWidths[r];
      for (std::size_t i = rowStarts[r]; i < end; ++i) {
        place(buttons_[i], x, y, widths[i], buttonHeight);
        x += widths[i] + scaled(kButtonGap);
      }
    }
    y += buttonHeight + scaled(kBandPadding);
  }
  if (report_ != nullptr && reportShown_) {
    // As high as the screen leaves room for, up to its own height.
    const int reportHeight = std::clamp(roomHigh - y - margin, scaled(kReportMinHeight), scaled(kReportHeight));
    place(report_, margin, y, contentWidth, reportHeight);
    y += reportHeight + margin;
  }
  RECT frame{0, 0, contentWidth + 2 * margin, y};
  ::AdjustWindowRectExForDpi(&frame, style, FALSE, exStyle, dpi);
  ::SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  ::InvalidateRect(window, nullptr, TRUE);
}

void CrashBox::KeepOnScreen(bool centre) {
  HWND window = window_.get();
  const RECT work = WorkAreaOf(window);
  RECT at{};
  ::GetWindowRect(window, &at);
  const LONG width = at.right - at.left;
  const LONG height = at.bottom - at.top;
  LONG left = centre ? work.left + (work.right - work.left - width) / 2 : at.left;
  LONG top = centre ? work.top + (work.bottom - work.top - height) / 2 : at.top;
  left = std::max(work.left, std::min(left, work.right - width));
  top = std::max(work.top, std::min(top, work.bottom - height));
  ::SetWindowPos(window, nullptr, left, top, 0, 0, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
}

void CrashBox::Show() {
  HWND window = window_.get();
  LayOut(DpiScale::Of(window).Dpi());
  KeepOnScreen(true);
  if (!content_.activate) {
    ::ShowWindow(window, SW_SHOWNOACTIVATE);
    ::UpdateWindow(window);
    return;
  }
  ::ShowWindow(window, SW_SHOWNORMAL);
  ::SetForegroundWindow(window);
  FocusDefaultButton();
  ::UpdateWindow(window);
}

void CrashBox::FocusDefaultButton() {
  // Through the dialog manager, which moves the default button's frame along.
  if (HWND button = ::GetDlgItem(window_.get(), content_.defaultButton)) {
    ::SendMessageW(window_.get(), WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
  }
}

void CrashBox::RevealReport() {
  if (report_ == nullptr || reportShown_) return;
  reportShown_ = true;
  ::ShowWindow(report_, SW_SHOW);
  if (dpi_ == 0) return;  // not shown yet: Show lays it out
  LayOut(dpi_);
  KeepOnScreen(false);
}

int CrashBox::Run() {
  while (!ended_) {
    MSG msg{};
    const BOOL got = ::GetMessageW(&msg, nullptr, 0, 0);
    if (got == 0) {
      // Not ours to swallow.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      End(content_.cancelButton);
      break;
    }
    if (got < 0) break;
    if (!::IsDialogMessageW(window_.get(), &msg)) {
      ::TranslateMessage(&msg);
      ::DispatchMessageW(&msg);
    }
  }
  if (failure_) std::rethrow_exception(std::exchange(failure_, nullptr));
  return endedWith_;
}

void CrashBox::EndFromAnyThread(int id) noexcept {
  ::PostMessageW(window_.get(), kEndMessage, static_cast<WPARAM>(id), 0);
}

void CrashBox::End(int id) {
  ended_ = true;
  endedWith_ = id;
}

bool CrashBox::IsButton(int id) const {
  return std::any_of(content_.buttons.begin(), content_.buttons.end(),
                     [id](const CrashBoxButton& button) { return button.id == id; });
}

void CrashBox::Press(int id) {
  if (!ended_ && pressed_(id)) End(id);
}

void CrashBox::Paint(HDC dc) const {
  RECT client{};
  ::GetClientRect(window_.get(), &client);
  RECT upper = client;
  upper.bottom = bandTop_;
  RECT lower = client;
  lower.top = bandTop_;
  ::FillRect(dc, &upper, ::GetSysColorBrush(COLOR_WINDOW));
  ::FillRect(dc, &lower, ::GetSysColorBrush(COLOR_BTNFACE));
  if (icon_) ::DrawIconEx(dc, iconAt_.x, iconAt_.y, icon_.get(), iconSize_, iconSize_, 0, nullptr, DI_NORMAL);
}

INT_PTR CALLBACK CrashBox::DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    return FALSE;  // the focus is set once the box is shown
  }
  auto* self = reinterpret_cast<CrashBox*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr || !self->window_) return FALSE;
  // A failure must not cross the system's code: Run throws it.
  try {
    return self->HandleMessage(message, wParam, lParam);
  } catch (...) {
    self->failure_ = std::current_exception();
    self->End(self->content_.cancelButton);
    return TRUE;
  }
}

INT_PTR CrashBox::HandleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  HWND window = window_.get();
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      if (id == IDCANCEL) {
        if (content_.cancelButton != 0) Press(content_.cancelButton);
      } else if (HIWORD(wParam) == BN_CLICKED && IsButton(id)) {
        Press(id);
      }
      return TRUE;
    }
    case WM_CLOSE:
      if (content_.cancelButton != 0) Press(content_.cancelButton);
      return TRUE;
    case kEndMessage: End(static_cast<int>(wParam)); return TRUE;
    case WM_ERASEBKGND:
      Paint(reinterpret_cast<HDC>(wParam));
      ::SetWindowLongPtrW(window, DWLP_MSGRESULT, TRUE);
      return TRUE;
    case WM_PRINTCLIENT: Paint(reinterpret_cast<HDC>(wParam)); return TRUE;
    case WM_CTLCOLORSTATIC: {
      const HWND control = reinterpret_cast<HWND>(lParam);
      if (control != message_ && control != report_) return FALSE;
      const HDC dc = reinterpret_cast<HDC>(wParam);
      ::SetTextColor(dc, ::GetSysColor(COLOR_WINDOWTEXT));
      ::SetBkColor(dc, ::GetSysColor(COLOR_WINDOW));
      return reinterpret_cast<INT_PTR>(::GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_DPICHANGED: {
      const auto* suggested = reinterpret_cast<const RECT*>(lParam);
      LayOut(HIWORD(wParam));
      ::SetWindowPos(window, nullptr, suggested->left, suggested->top, 0, 0,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSIZE);
      return TRUE;
    }
    default: return FALSE;
  }
}

}  // namespace tarnwell
