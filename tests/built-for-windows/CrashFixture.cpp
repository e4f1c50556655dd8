// A stand-in program for the crash cases under wine that the updater itself
// cannot be brought to: it has the updater's crash reporter and its handler
// beside it, and fails in the way its argument names.
//
//   crash-fixture.exe edit-error   lets an EDBEditError escape (filter group 1)

#include <windows.h>

#include <cstdlib>
#include <cwchar>
#include <exception>

#include "crash/win32/Win32CrashReporter.h"
#include "utils/Exception.h"

namespace tarnwell {
namespace {
TARNWELL_EXCEPTION(EDBEditError, Exception);
}  // namespace
}  // namespace tarnwell

int wmain(int argc, wchar_t* argv[]) {
  using namespace tarnwell;
  Win32CrashReporter reporter;
  if (argc == 2 && std::wcscmp(argv[1], L"edit-error") == 0) {
    try {
      throw EDBEditError("Field is read-only");
    } catch (...) {
      return reporter.ReportUnhandledException(std::current_exception());
    }
  }
  return EXIT_FAILURE;
}
