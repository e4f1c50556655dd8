// A stand-in program for the crash cases under wine that the updater itself
// cannot be brought to: it has the updater's crash reporter and its handler
// beside it, and fails in the way its argument names.
//
//   crash-fixture.exe edit-error        lets an EDBEditError escape (filter group 1)
//   crash-fixture.exe request CHANGE    asks the handler about an EDBEditError itself,
//                                       through the program's link, with the request's
//                                       bytes changed: sound (none), bad-kind (a kind
//                                       byte no kind has) or too-many-frames (one
//                                       frame more than a request holds)
// After an answer it prints "answered CHOICE"; without one it reports by
// itself, as the reporter does. Either way it ends with 1.

#include <windows.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <exception>
#include <filesystem>
#include <optional>

#include "crash/common/CrashRequest.h"
#include "crash/common/HandlerTimeLimits.h"
#include "crash/win32/CrashReport.h"
#include "crash/win32/HandlerPipe.h"
#include "crash/win32/Win32CrashReporter.h"
#include "utils/Exception.h"

namespace tarnwell {
namespace {
TARNWELL_EXCEPTION(EDBEditError, Exception);

std::filesystem::path OwnFolder() {
  std::array<wchar_t, 32768> path{};
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::filesystem::path(std::wstring(path.data(), length)).parent_path();
}

int AskWithRequest(const wchar_t* change) {
  CrashRequest request;
  request.kind = FailureKind::Exception;
  request.threadId = static_cast<std::int32_t>(::GetCurrentThreadId());
  CopyToField(request.classNames, "EDBEditError,Exception");
  CopyToField(request.message, "Field is read-only");
  if (std::wcscmp(change, L"bad-kind") == 0) {
    request.kind = static_cast<FailureKind>(9);
  } else if (std::wcscmp(change, L"too-many-frames") == 0) {
    request.throwFrameCount = kMaxThrowFrames + 1;
  } else if (std::wcscmp(change, L"sound") != 0) {
    return EXIT_FAILURE;
  }
  HandlerPipe handler(OwnFolder() / L"tarnwell-crashhandler.exe", HandlerTimeLimitsFromEnvironment());
  if (const std::optional<UserChoice> choice = handler.Ask(request)) {
    std::printf("answered %d\n", static_cast<int>(*choice));
  } else {
    ReportByItself("EDBEditError", "Field is read-only", {});
  }
  return EXIT_FAILURE;
}

}  // namespace
}  // namespace tarnwell

int wmain(int argc, wchar_t* argv[]) {
  using namespace tarnwell;
  if (argc == 3 && std::wcscmp(argv[1], L"request") == 0) return AskWithRequest(argv[2]);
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
