#pragma once

#include <exception>

namespace tarnwell {

// The Windows stand-in for the crash reporter, until it has a handler of its
// own: shows a message box with the failure's class and message, adds a
// report (class, message, and the throw's stack where it was recorded) to
// the bug report file beside the program, or in the program's per-user
// folder when that cannot be written, by the rules of the report file, and
// returns the exit code (never 0). Called after the workflow has been released.
int ReportUnhandledFailure(std::exception_ptr failure) noexcept;

}  // namespace tarnwell
