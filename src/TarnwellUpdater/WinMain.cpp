// The program's entry on Windows: one update check per start, then the
// process ends. A GUI process without a console.

#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarnwellUpdater/BuiltInUpdateKey.h"
#include "TarnwellUpdater/RunMode.h"
#include "TarnwellUpdater/UpdateCheck.h"
#include "TarnwellUpdater/UpdateServiceAddress.h"
#include "crash/win32/FreezeWatchdog.h"
#include "crash/win32/Win32CrashReporter.h"
#include "platform/http/CurlHttpClientFactory.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/CredUiProxyPrompt.h"
#include "platform/win32/CredentialManagerStore.h"
#include "platform/win32/DailyCheckTask.h"
#include "platform/win32/ShellExecuteLauncher.h"
#include "platform/win32/TickClock.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32DialogFactory.h"
#include "platform/win32/Win32MessagePump.h"
#include "platform/win32/Win32RegistryView.h"
#include "platform/win32/WinInetProxySource.h"

namespace {

// The command line's parameters after the program's name, as UTF-8.
std::vector<std::string> Parameters() {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  std::vector<std::string> parameters;
  if (arguments == nullptr) return parameters;
  for (int i = 1; i < count; ++i) parameters.push_back(tarnwell::TextFromWide(arguments[i]));
  ::LocalFree(arguments);
  return parameters;
}

std::wstring ProgramPath() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (length == 0) {
      throw tarnwell::ETaskSchedulerError("Cannot find the program's own path: " +
                                          tarnwell::SystemErrorText(::GetLastError()));
    }
    if (length < path.size()) return path.substr(0, length);
    path.resize(path.size() * 2);
  }
}

// The installer's requests: the daily silent check added or removed, with no
// window and no crash box (the installer may run without a user watching),
// the outcome in the exit code and a failure's reason on stderr.
std::optional<int> TaskRequest(const std::vector<std::string>& parameters) {
  if (parameters.empty() || (parameters.front() != "--register-task" && parameters.front() != "--unregister-task")) {
    return std::nullopt;
  }
  const bool add = parameters.front() == "--register-task";
  try {
    const tarnwell::ComApartment com;
    // Calls to the Task Scheduler service are made with the caller's identity, sealed.
    ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                           nullptr, 0, nullptr);
    if (add) {
      tarnwell::RegisterDailyCheckTask(ProgramPath());
    } else {
      tarnwell::UnregisterDailyCheckTask();
    }
    return EXIT_SUCCESS;
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "Tarnwell Updater: %s\n", failure.what());
    return EXIT_FAILURE;
  }
}

// The check over Windows' parts, trusting the key this build carries.
void RunUpdateCheck(tarnwell::RunMode mode) {
  using namespace tarnwell;
  Win32DialogFactory dialogs;
  CurlHttpClientFactory http;
  ShellExecuteLauncher shell;
  const std::string service = UpdateServiceAddress();
  WinInetProxySource proxy(service);
  Win32RegistryView registry;
  TickClock clock;
  Win32MessagePump pump;
  CredUiProxyPrompt proxyPrompt;
  CredentialManagerStore proxyStore;
  RunUpdateCheck(mode, service,
                 PlatformParts{dialogs, pump, http, shell, proxy, registry, clock, proxyPrompt, proxyStore},
                 BuiltInUpdateKey());
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  const std::vector<std::string> parameters = Parameters();
  if (const auto exitCode = TaskRequest(parameters)) return *exitCode;
  // Before the check's first step, so that every failure of the check is reported.
  tarnwell::Win32CrashReporter crashReporter;
  const tarnwell::ComApartment com;
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);

  // The GUI thread is this one, for the whole run.
  std::unique_ptr<tarnwell::FreezeWatchdog> freezeWatch = crashReporter.WatchGuiThread();

  try {
    RunUpdateCheck(tarnwell::SelectRunMode(parameters));
  } catch (...) {
    // The box that follows waits for the user; that is no freeze.
    freezeWatch.reset();
    return crashReporter.ReportUnhandledException(std::current_exception());
  }
  return crashReporter.FailureReported() ? EXIT_FAILURE : EXIT_SUCCESS;
}
