#pragma once

#include <windows.h>

#include <functional>

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// "Sending bug report...": runs send on a thread of its own while a modal box
// over owner shows each stage's text, and returns send's result once it has
// ended. The box has no close box and ignores Esc: the thread must be joined.
bool RunWithSendProgress(HWND owner, const std::function<bool(const StageReport&)>& send);

}  // namespace tarnwell
