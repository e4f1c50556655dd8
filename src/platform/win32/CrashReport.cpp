/*
 * Turns an exception that nobody caught into a text report, a message box and an exit code.
 * ReportUnhandledFailure has the exception described, formats it, and appends it to a file beside
 * the program, or in the user's local application data when that fails. The message box follows
 * whether or not a report could be written.
 */
#include "platform/win32/CrashReport.h"

#include <windows.h>
#include <shlobj.h>

#include <array>
#include <ctime>
#include <string>
#include <typeinfo>

#include "platform/win32/ThrowStack.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"
#include "utils/Exception.h"

namespace tarnwell {

namespace {

constexpr int kFailureExitCode = 1;
constexpr wchar_t kReportName[] = L"bugreport.txt";

struct Failure {
  std::string className;
  std::string message;
  std::string stack;
};

// Rethrows to learn the type. Exception is caught first because it carries its own class name; the
// later handlers are ever more general.
Failure Describe(std::exception_ptr failure) {
  Failure described;
  try {
    std::rethrow_exception(failure);
  } catch (const Exception& e) {
    described = {e.ClassName(), e.Message(), ThrowStackOf(&e)};
  } catch (const std::exception& e) {
    described = {typeid(e).name(), e.what(), ThrowStackOf(&e)};
  } catch (...) {
    described = {"unknown", "A failure of unknown kind", ""};
  }
  return described;
}

std::wstring ProgramFolder() {
  // 32768 characters hold the longest path Windows allows, so the name isn't cut.
  std::array<wchar_t, 32768> path{};
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  std::wstring folder(path.data(), length);
  const auto slash = folder.find_last_of(L'\\');
  // Keeps the backslash, so a file name can be appended directly: "C:\Apps\x.exe" gives
  // "C:\Apps\".
  return slash == std::wstring::npos ? std::wstring() : folder.substr(0, slash + 1);
}

// Empty when Windows gives no such folder, which the caller takes as no second place to write. A
// failure to create the subfolders shows only when the file is opened.
std::wstring PerUserFolder() {
  PWSTR base = nullptr;
  if (FAILED(::SHGetKnownFolderPath(FOLDERID_LocalAppData, KF_FLAG_CREATE, nullptr, &base))) return {};
  std::wstring folder = std::wstring(base) + L"\\Dolvin\\Tarnwell Updater\\";
  ::CoTaskMemFree(base);
  ::SHCreateDirectoryExW(nullptr, folder.c_str(), nullptr);
  return folder;
}

bool AppendTo(const std::wstring& path, const std::string& text) {
  // Opened for appending only, never through a link.
  const UniqueHandle file(::CreateFileW(path.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ, nullptr, OPEN_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return false;
  DWORD written = 0;
  // A partial write counts as failure too, so the caller tries the other folder.
  return ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
         written == text.size();
}

std::string Report(const Failure& failure) {
  SYSTEMTIME now{};
  ::GetSystemTime(&now);
  std::array<char, 64> stamp{};
  std::snprintf(stamp.data(), stamp.size(), "%04u-%02u-%02u %02u:%02u:%02u UTC", now.wYear, now.wMonth, now.wDay,
                now.wHour, now.wMinute, now.wSecond);
  std::string report = "date/time          : " + std::string(stamp.data()) + "\r\n";
  report += "exception class    : " + failure.className + "\r\n";
  report += "exception message  : " + failure.message + "\r\n";
  report += "throw stack        :\r\n";
  // The stack text is added as it is and has to bring its own line ends.
  report += failure.stack.empty() ? std::string("  (not recorded)\r\n") : failure.stack;
  report += "\r\n";
  return report;
}

}  // namespace

// Callable as the last step before exit: it lets no exception out, and the result is 1 on every
// path.
int ReportUnhandledFailure(std::exception_ptr failure) noexcept {
  try {
    const Failure described = Describe(failure);
    const std::string report = Report(described);
    if (!AppendTo(ProgramFolder() + kReportName, report)) {
      const std::wstring folder = PerUserFolder();
      if (!folder.empty()) AppendTo(folder + kReportName, report);
    }
    const std::wstring text = WideFromText(described.className + ": " + described.message);
    ::MessageBoxW(nullptr, text.c_str(), L"Tarnwell Updater", MB_OK | MB_ICONERROR | MB_SETFOREGROUND);
  } catch (...) {
    // Nothing more can be told; the exit code still says it failed.
  }
  return kFailureExitCode;
}

}  // namespace tarnwell
