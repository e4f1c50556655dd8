// Stands in for a crash handler that hangs while it holds the program's
// threads suspended, as the real one would if building the report never
// ended: the real handler's request loop, with its own time limit, around a
// handling that suspends every thread of the program and then waits for
// ever. The limit must let the program's threads run on before it ends the
// handler, or the program stays frozen.
//
//   suspending-handler.exe PROGRAM_HANDLE REQUEST_HANDLE REPLY_HANDLE PROGRAM_COMMAND_LINE

#include <windows.h>

#include "crash/common/HandlerArguments.h"
#include "crash/common/HandlerTimeLimits.h"
#include "crashhandler/win32/RequestLoop.h"
#include "crashhandler/win32/TargetProcess.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  const auto arguments = tarnwell::ParseHandlerArguments(::GetCommandLineW());
  if (!arguments) return 2;
  tarnwell::ServeRequests(arguments->requests, arguments->replies,
                          tarnwell::HandlerTimeLimitsFromEnvironment().ownLimit,
                          [&](const tarnwell::CrashRequest&, tarnwell::SuspensionLedger& ledger,
                              const std::function<void()>&) -> tarnwell::UserChoice {
                            const tarnwell::SuspendedThreads threads(::GetProcessId(arguments->program), ledger);
                            for (;;) ::Sleep(INFINITE);
                          });
  return 0;
}
