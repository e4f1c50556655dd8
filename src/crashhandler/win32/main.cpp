// The crash handler process on Windows: started by the program at start-up
// with three inherited handles (the program itself, the end of the pipe it
// reads requests from, the end it answers on) and the program's own command
// line, it handles each failure the program asks about and ends when the
// program closes its end. After "Restart Application" it starts the program
// anew once the old run has ended.
//
//   tarnwell-crashhandler.exe PROGRAM_HANDLE REQUEST_HANDLE REPLY_HANDLE PROGRAM_COMMAND_LINE

#include <windows.h>
#include <tlhelp32.h>

#include <cstdlib>
#include <optional>
#include <string>

#include "crash/common/BugReportLocation.h"
#include "crash/common/HandlerArguments.h"
#include "crash/common/HandlerTimeLimits.h"
#include "crashhandler/win32/MailAndSave.h"
#include "crashhandler/win32/RequestHandler.h"
#include "crashhandler/win32/RequestLoop.h"
#include "crashhandler/win32/StartProgramAnew.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32RegistryView.h"

namespace {

DWORD ParentProcessId() {
  const tarnwell::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
  }
  return 0;
}

std::filesystem::path ImagePath(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return {};
  path.resize(length);
  return path;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  const std::optional<tarnwell::HandlerArguments> arguments = tarnwell::ParseHandlerArguments(::GetCommandLineW());
  // Only the program that started us, through the pipes it handed us: a
  // handle of some other process, or ends that are no pipes, are refused.
  if (!arguments || ::GetProcessId(arguments->program) == 0 ||
      ::GetProcessId(arguments->program) != ParentProcessId() ||
      ::GetFileType(arguments->requests) != FILE_TYPE_PIPE || ::GetFileType(arguments->replies) != FILE_TYPE_PIPE) {
    return 2;
  }
  const tarnwell::UniqueHandle program(arguments->program);
  const tarnwell::UniqueHandle requests(arguments->requests);
  const tarnwell::UniqueHandle replies(arguments->replies);
  // Nothing the handler starts later may hold them.
  for (HANDLE handle : {program.get(), requests.get(), replies.get()}) {
    ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);
  }

  // The boxes and the assistants live on this thread: what they tell a
  // screen reader is handed over through COM.
  const tarnwell::ComApartment com;
  const std::filesystem::path programPath = ImagePath(program.get());
  const tarnwell::Win32RegistryView registry;
  tarnwell::RequestHandler handler(program.get(), programPath, tarnwell::BugReportFolders(programPath, registry),
                                   tarnwell::PerUserFolder(registry).value_or(std::filesystem::path()),
                                   // The one place where the box's Mail and Save are wired.
                                   tarnwell::MailAndSaveActions());
  const bool restart = tarnwell::ServeRequests(
      requests.get(), replies.get(), tarnwell::HandlerTimeLimitsFromEnvironment().ownLimit,
      [&handler](const tarnwell::CrashRequest& request, tarnwell::SuspensionLedger& ledger,
                 const std::function<void()>& boxShown) { return handler.Handle(request, ledger, boxShown); });
  if (restart) tarnwell::StartProgramAnew(program.get(), programPath, arguments->programCommandLine);
  return EXIT_SUCCESS;
}
