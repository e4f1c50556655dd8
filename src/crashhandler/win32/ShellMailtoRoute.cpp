/*
 * Turns the message into a mailto link and has the shell open it within a time limit. The result
 * says only that the shell accepted the link, not that a mail was sent, and no stages are
 * reported.
 */
#include "crashhandler/win32/ShellMailtoRoute.h"

#include <windows.h>
#include <shellapi.h>

#include <iostream>
#include <memory>
#include <string>

#include "crashhandler/mail/MailtoLink.h"
#include "crashhandler/win32/TimeLimitedCall.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

bool ShellMailtoRoute::Send(const MailMessage& message, const StageReport&) {
  // The lambda shares ownership of both values, so they stay valid even if the call outlasts Send.
  auto link = std::make_shared<std::wstring>(WideFromText(MailtoLink(message)));
  auto error = std::make_shared<DWORD>(ERROR_SUCCESS);
  const bool opened = CallWithTimeLimit(
      [link, error] {
        SHELLEXECUTEINFOW open{};
        open.cbSize = sizeof open;
        // No box of the shell's: a failure goes on to the failure message.
        open.fMask = SEE_MASK_FLAG_NO_UI | SEE_MASK_NOASYNC;
        open.lpVerb = L"open";
        open.lpFile = link->c_str();
        open.nShow = SW_SHOWNORMAL;
        if (::ShellExecuteExW(&open)) return true;
        *error = ::GetLastError();
        return false;
      },
      timeLimit_);
  // An error still at ERROR_SUCCESS means that no failure was recorded, which is reported as a
  // timeout.
  if (!opened) {
    std::cerr << "tarnwell-crashhandler: the mailto route failed: "
              << (*error != ERROR_SUCCESS ? SystemErrorText(*error) : std::string("no answer in time")) << '\n';
  }
  return opened;
}

}  // namespace tarnwell
