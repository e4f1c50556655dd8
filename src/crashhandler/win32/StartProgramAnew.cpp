#include "crashhandler/win32/StartProgramAnew.h"

namespace tarnwell {

namespace {

// The old run has closed its end of the pipe and is ending; should it not
// end, the new run starts anyway, and its own run lock tells it.
constexpr DWORD kOldRunEndsWithinMs = 30000;

}  // namespace

bool StartProgramAnew(HANDLE oldRun, const std::filesystem::path& program, std::wstring commandLine) {
  ::WaitForSingleObject(oldRun, kOldRunEndsWithinMs);
  if (commandLine.empty()) commandLine = L"\"" + program.wstring() + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &started)) {
    return false;
  }
  ::CloseHandle(started.hThread);
  ::CloseHandle(started.hProcess);
  return true;
}

}  // namespace tarnwell
