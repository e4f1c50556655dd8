/*
 * Builds a short plain-text report inside the failing program, adds it to the bug report file and
 * then shows the failure in a message box. An exception is first turned into a Failure, passes
 * through ReportByItself and ends in SaveAndTell; a freeze enters SaveAndTell with no class,
 * message or stack. The entry points are noexcept and swallow what goes wrong on the way, since
 * they run when the program is already failing.
 */
#include "crash/win32/CrashReport.h"

#include <windows.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <string>
#include <typeinfo>
#include <vector>

#include "crash/common/BugReportFile.h"
#include "crash/common/BugReportLocation.h"
#include "crash/common/CallStackChecksums.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/ReportLayout.h"
#include "crash/win32/ThrowStack.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32RegistryView.h"
#include "utils/Exception.h"

namespace tarnwell {

namespace {

constexpr int kFailureExitCode = 1;

struct Failure {
  std::string className;
  std::string message;
  std::vector<std::string> stack;  // module+offset, innermost first
  bool freeze = false;
};

// Rethrows the exception so that the catch clauses can sort it by type. The stack is looked up by
// the object's address, which works while the failure parameter keeps the exception, and with it
// its record, alive.
Failure Describe(std::exception_ptr failure) {
  Failure described;
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& e) {
    described = {e.ClassName(), e.Message(), ThrowStackOf(&e)};
  } catch (const std::exception& e) {
    described = {typeid(e).name(), e.what(), ThrowStackOf(&e)};
  } catch (...) {
    described = {"unknown", "A failure of unknown kind", {}};
  }
  return described;
}

std::filesystem::path ProgramPath() {
  // Room for the longest path Windows allows. When the call fails, length is 0 and the path comes
  // out empty.
  std::array<wchar_t, 32768> path{};
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::filesystem::path(std::wstring(path.data(), length));
}

std::string UtcDateTime() {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  std::array<char, 64> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%04u-%02u-%02u %02u:%02u:%02u UTC", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  return stamp.data();
}

std::string Report(const Failure& failure) {
  namespace layout = reportlayout;
  std::string report = layout::HeaderLine(layout::kDateTime, UtcDateTime());
  if (failure.freeze) {
    report += layout::HeaderLine(layout::kFreeze, crashsettings::FrozenMsg);
  } else {
    report += layout::HeaderLine(layout::kExceptionClass, failure.className);
    report += layout::HeaderLine(layout::kExceptionMessage, failure.message);
  }
  report += layout::HeaderLine(layout::kCount, "1");
  // Repeats of a throw from the same place are merged, as on Linux; so are
  // repeated freezes, whose stack the program cannot see.
  if (!failure.stack.empty() || failure.freeze) {
    // A failure that is no freeze and has no stack gets no checksums, so unrelated failures are
    // not given the same ones. A freeze is given the checksums of an empty stack, equal each time.
    report += layout::HeaderLine(layout::kChecksums, layout::FormatChecksums(CallStackChecksums(failure.stack, {})));
  }
  if (failure.freeze) {
    report.pop_back();
    return report;
  }
  report += layout::SectionLine("throw stack");
  if (failure.stack.empty()) report += "  (not recorded)\n";
  for (const std::string& frame : failure.stack) report += "  " + frame + "\n";
  // Whichever way the stack went, the text ends in a line feed here, and just that is dropped.
  report.pop_back();
  return report;
}

void SaveAndTell(const Failure& failure, const std::string& text) noexcept {
  try {
    // Saved before the box is shown, because the box blocks until the user closes it.
    SaveBugReport(BugReportFolders(ProgramPath(), Win32RegistryView()), std::string(crashsettings::BugRepFile),
                  Report(failure), crashsettings::BugRepFileSize);
    ::MessageBoxW(nullptr, WideFromText(text).c_str(), L"Tarnwell Updater", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  } catch (...) {
    // Nothing more can be told; the exit code still says it failed.
  }
}

}  // namespace

void ReportByItself(const std::string& className, const std::string& message,
                    const std::vector<std::string>& stack) noexcept {
  try {
    // Copying the strings can run out of memory before SaveAndTell is entered, hence the try
    // around it.
    SaveAndTell(Failure{className, message, stack}, className + ": " + message);
  } catch (...) {
    // As above.
  }
}

void ReportFreezeByItself() noexcept {
  try {
    Failure freeze;
    freeze.freeze = true;
    SaveAndTell(freeze, std::string(crashsettings::FrozenMsg));
  } catch (...) {
    // As above.
  }
}

int ReportUnhandledFailure(std::exception_ptr failure) noexcept {
  try {
    const Failure described = Describe(failure);
    ReportByItself(described.className, described.message, described.stack);
  } catch (...) {
    // As above.
  }
  return kFailureExitCode;
}

}  // namespace tarnwell
