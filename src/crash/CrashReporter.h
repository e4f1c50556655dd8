#pragma once

#include <exception>
#include <iosfwd>

namespace tarnwell {

// Reports a failure that escaped the update check: the exception's class and
// message. Returns the exit code the process should end with (never 0).
// Called only after the workflow has been released, so no dialog of it is left.
int ReportUnhandledException(std::exception_ptr failure, std::ostream& out) noexcept;

}  // namespace tarnwell
