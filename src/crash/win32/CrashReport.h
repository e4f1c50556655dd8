#pragma once

#include <exception>
#include <string>
#include <vector>

namespace tarnwell {

// The program's own minimal report, for when the crash handler cannot be
// asked: shows a message box with the failure's class and message, adds a
// report (class, message, and the throw's stack where it was recorded, as
// module+offset lines) to the bug report file beside the program, or in the
// program's per-user folder when that cannot be written, by the rules of the
// report file.
void ReportByItself(const std::string& className, const std::string& message,
                    const std::vector<std::string>& stack) noexcept;

// The same for a freeze: "The application seems to be frozen.", with no stack.
void ReportFreezeByItself() noexcept;

// The same for an exception that escaped the check; returns the exit code
// (never 0). Called after the workflow has been released.
int ReportUnhandledFailure(std::exception_ptr failure) noexcept;

}  // namespace tarnwell
