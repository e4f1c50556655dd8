#include "crash/CrashReporter.h"

#include <ostream>

#include "utils/Exception.h"

namespace tarnwell {

namespace {
constexpr int kFailureExitCode = 1;
}

int ReportUnhandledException(std::exception_ptr failure, std::ostream& out) noexcept {
  try {
    try {
      std::rethrow_exception(failure);
    } catch (const Exception& e) {
      out << e.ClassName() << ": " << e.Message() << '\n';
    } catch (const std::exception& e) {
      out << "Exception: " << e.what() << '\n';
    } catch (...) {
      out << "Exception: unknown failure\n";
    }
    out.flush();
  } catch (...) {
    // Writing the report failed as well; the exit code still tells.
  }
  return kFailureExitCode;
}

}  // namespace tarnwell
