#include "crashhandler/win32/ContactFormWindow.h"

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/EmailAddress.h"
#include "crashhandler/win32/WindowText.h"
#include "platform/win32/WideText.h"
#include "utils/AsciiText.h"

namespace tarnwell {

namespace cf = crashsettings::ContactForm;

ContactFormWindow::ContactFormWindow(std::string_view assistantTitle, const ContactMemory& memory)
    : AssistantFormWindow(assistantTitle, cf::Header, cf::SkipBtnEnabled), memory_(memory) {}

int ContactFormWindow::AddItems(const win32form::FormMetrics& m, int left, int top, int width) {
  const DWORD label = SS_LEFT | SS_NOPREFIX;
  const DWORD edit = WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL;
  Add(m, L"STATIC", cf::Label1, label, left, top, width, m.Y(8), -1);
  top += m.Y(8) + m.Y(3);
  name_ = Add(m, L"EDIT", "", edit, left, top, width, m.Y(14), kNameId);
  top += m.Y(14) + m.Y(7);
  Add(m, L"STATIC", cf::Label2, label, left, top, width, m.Y(8), -1);
  top += m.Y(8) + m.Y(3);
  email_ = Add(m, L"EDIT", "", edit, left, top, width, m.Y(14), kEmailId);
  top += m.Y(14) + m.Y(7);
  remember_ = Add(m, L"BUTTON", cf::MemCheck, WS_TABSTOP | BS_AUTOCHECKBOX, left, top, width, m.Y(10), kRememberId);
  ::SendMessageW(remember_, BM_SETCHECK, cf::MemCheckChecked ? BST_CHECKED : BST_UNCHECKED, 0);
  if (const auto remembered = memory_.Recall()) {
    ::SetWindowTextW(name_, WideFromText(remembered->name).c_str());
    ::SetWindowTextW(email_, WideFromText(remembered->email).c_str());
    // Left unchecked, the next Continue would forget what the user chose to keep.
    ::SendMessageW(remember_, BM_SETCHECK, BST_CHECKED, 0);
  }
  return top + m.Y(10);
}

HWND ContactFormWindow::FirstFocus() const { return ::GetWindowTextLengthW(name_) == 0 ? name_ : email_; }

Contact ContactFormWindow::Typed() const {
  return Contact{std::string(TrimBlanks(WindowTextOf(name_))), std::string(TrimBlanks(WindowTextOf(email_)))};
}

bool ContactFormWindow::ContinueAllowed() const { return IsEmailAddress(Typed().email); }

void ContactFormWindow::ItemCommand(int id, int code) {
  if (id == kEmailId && code == EN_CHANGE) RefreshContinue();
}

void ContactFormWindow::Accepted() {
  entered_ = Typed();
  if (::SendMessageW(remember_, BM_GETCHECK, 0, 0) == BST_CHECKED) {
    memory_.Remember(entered_);
  } else {
    memory_.Forget();
  }
}

}  // namespace tarnwell
