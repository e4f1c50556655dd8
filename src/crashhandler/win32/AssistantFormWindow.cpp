#include "crashhandler/win32/AssistantFormWindow.h"

#include <algorithm>
#include <memory>

#include "crash/common/CrashSettings.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace cs = crashsettings;

AssistantFormWindow::AssistantFormWindow(std::string_view assistantTitle, std::string_view heading, bool skipEnabled)
    : title_(assistantTitle), heading_(heading), skipEnabled_(skipEnabled) {}

AssistantFormWindow::Result AssistantFormWindow::Run(HWND owner) {
  result_ = Result::Cancel;
  // Without its window the form cannot be answered: that cancels.
  if (win32form::RunModalDialog(owner, &Procedure, reinterpret_cast<LPARAM>(this)) <= 0) return Result::Cancel;
  return result_;
}

int AssistantFormWindow::ItemsWidth(const win32form::FormMetrics& metrics) const { return metrics.X(240); }

void AssistantFormWindow::RefreshContinue() {
  if (continue_ != nullptr) ::EnableWindow(continue_, ContinueAllowed() ? TRUE : FALSE);
}

HWND AssistantFormWindow::Add(const win32form::FormMetrics& metrics, const wchar_t* windowClass, std::string_view text,
                              DWORD style, int left, int top, int width, int height, int id, bool bold) {
  return win32form::AddControl(window_, metrics, windowClass, text, style, RECT{left, top, left + width, top + height},
                               id, bold);
}

void AssistantFormWindow::Build() {
  ::SetWindowTextW(window_, WideFromText(title_).c_str());
  const win32form::FormMetrics& m = *metrics_;
  // The layout of the guidelines for dialog boxes, in dialog units.
  const int margin = m.X(7);
  const int buttonWidth = std::max(m.X(50), TextWidth(window_, m, cs::ContinueBtnCaption) + m.X(10));
  const int buttonHeight = m.Y(14);
  const int gap = m.X(4);
  const int width = std::max(ItemsWidth(m), 3 * buttonWidth + 2 * gap);

  int top = m.Y(7);
  Add(m, L"STATIC", heading_, SS_LEFT | SS_NOPREFIX, margin, top, width, m.Y(10), -1, true);
  top += m.Y(10) + m.Y(7);
  top = AddItems(m, margin, top, width) + m.Y(11);

  int left = margin + width - 3 * buttonWidth - 2 * gap;
  continue_ = Add(m, L"BUTTON", cs::ContinueBtnCaption, WS_TABSTOP | BS_DEFPUSHBUTTON, left, top, buttonWidth,
                  buttonHeight, kContinueId);
  left += buttonWidth + gap;
  const HWND skip =
      Add(m, L"BUTTON", cs::SkipBtnCaption, WS_TABSTOP | BS_PUSHBUTTON, left, top, buttonWidth, buttonHeight, kSkipId);
  ::EnableWindow(skip, skipEnabled_ ? TRUE : FALSE);
  left += buttonWidth + gap;
  Add(m, L"BUTTON", cs::CancelBtnCaption, WS_TABSTOP | BS_PUSHBUTTON, left, top, buttonWidth, buttonHeight, kCancelId);
  ::SendMessageW(window_, DM_SETDEFID, kContinueId, 0);
  RefreshContinue();
  DescribeDialogToScreenReaders(window_, nullptr);
  DescribeItems();
  win32form::FitAndCentre(window_, ::GetWindow(window_, GW_OWNER), width + 2 * margin, top + buttonHeight + m.Y(7));
}

void AssistantFormWindow::Finish(Result result) {
  result_ = result;
  Closing();
  ::EndDialog(window_, 1);
}

INT_PTR CALLBACK AssistantFormWindow::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    auto* self = reinterpret_cast<AssistantFormWindow*>(lParam);
    ::SetWindowLongPtrW(window, DWLP_USER, lParam);
    self->window_ = window;
    self->metrics_ = std::make_unique<win32form::FormMetrics>(window);
    self->Build();
    ::SetFocus(self->FirstFocus());
    return FALSE;  // the focus is set
  }
  auto* self = reinterpret_cast<AssistantFormWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
  if (self == nullptr) return FALSE;
  switch (message) {
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const int code = HIWORD(wParam);
      if (id == kContinueId) {
        // Enter reaches here even while the button is disabled.
        if (!::IsWindowEnabled(self->continue_)) {
          ::MessageBeep(MB_OK);
          return TRUE;
        }
        self->Accepted();
        self->Finish(Result::Continue);
      } else if (id == kSkipId && code == BN_CLICKED) {
        self->Finish(Result::Skip);
      } else if (id == kCancelId) {
        self->Finish(Result::Cancel);
      } else {
        self->ItemCommand(id, code);
      }
      return TRUE;
    }
    case WM_NCDESTROY:
      self->metrics_.reset();
      self->window_ = nullptr;
      self->continue_ = nullptr;
      return FALSE;
    default: {
      INT_PTR result = FALSE;
      if (self->OtherMessage(message, wParam, lParam, result)) return result;
      return FALSE;
    }
  }
}

}  // namespace tarnwell
