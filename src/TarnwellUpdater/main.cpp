// The program's entry: one update check per start, then the process ends.

#include <QApplication>

#include <cstdlib>
#include <exception>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "TarnwellUpdater/BuiltInUpdateKey.h"
#include "TarnwellUpdater/FrontEnd.h"
#include "TarnwellUpdater/InformationRequest.h"
#include "TarnwellUpdater/RunMode.h"
#include "TarnwellUpdater/UpdateCheck.h"
#include "TarnwellUpdater/UpdateServiceAddress.h"
#include "crash/CrashReporter.h"
#include "crash/FreezeWatchdog.h"
#include "platform/http/CurlHttpClientFactory.h"
#include "platform/keyring/SecretServiceCredentialStore.h"
#include "platform/proxy/LibproxyProxySource.h"
#include "platform/qt/ProductIcon.h"
#include "platform/qt/QtDialogFactory.h"
#include "platform/qt/QtMessagePump.h"
#include "platform/qt/QtProxyCredentialPrompt.h"
#include "platform/registry/XdgRegistryView.h"
#include "platform/posix/SteadyClock.h"
#include "platform/posix/XdgOpenLauncher.h"
#include "platform/terminal/TerminalDialogFactory.h"
#include "platform/terminal/TerminalMessagePump.h"
#include "platform/terminal/TerminalProxyCredentialPrompt.h"
#include "platform/terminal/TerminalSession.h"

namespace {

// An interactive run with no display and no terminal has nobody to show
// anything to; a usage error rather than a failure of the check.
constexpr int kNobodyToAskExitCode = 2;

// The check with the dialogs of whichever front-end runs, over Linux's parts.
void RunUpdateCheck(tarnwell::RunMode mode, tarnwell::DialogFactory& dialogs, tarnwell::MessagePump& pump,
                    tarnwell::ProxyCredentialPrompt& proxyPrompt) {
  using namespace tarnwell;
  CurlHttpClientFactory http(HttpTimeLimitsFromEnvironment());
  XdgOpenLauncher shell;
  const std::string service = UpdateServiceAddress();
  LibproxyProxySource proxy(service);
  XdgRegistryView registry;
  SteadyClock clock;
  SecretServiceCredentialStore proxyStore;
  RunUpdateCheck(mode, service,
                 PlatformParts{dialogs, pump, http, shell, proxy, registry, clock, proxyPrompt, proxyStore},
                 BuiltInUpdateKey());
}

void RunOnDesktop(tarnwell::RunMode mode) {
  tarnwell::QtDialogFactory dialogs;
  tarnwell::QtMessagePump pump;
  tarnwell::QtProxyCredentialPrompt proxyPrompt;
  RunUpdateCheck(mode, dialogs, pump, proxyPrompt);
}

// The terminal's mode goes back with the session, before a failure is reported.
void RunInText(tarnwell::RunMode mode, tarnwell::FrontEnd frontEnd) {
  using namespace tarnwell;
  const std::unique_ptr<TerminalSession> terminal =
      frontEnd == FrontEnd::Terminal ? TerminalSession::ForStandardStreams() : TerminalSession::Unattended();
  TerminalDialogFactory dialogs(*terminal);
  TerminalMessagePump pump(*terminal);
  TerminalProxyCredentialPrompt proxyPrompt(*terminal);
  RunUpdateCheck(mode, dialogs, pump, proxyPrompt);
}

}  // namespace

int main(int argc, char* argv[]) {
  using namespace tarnwell;
  // Read before Qt takes its own options out of argv.
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::vector<std::string> parameters(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end());
  // Answered before any display is needed, so packaging checks can ask too.
  if (const auto information = InformationRequested(parameters)) {
    std::cout << *information << std::flush;
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
  }

  // Before anything else of the program runs, so every failure is caught.
  CrashReporter reporter(arguments);

  const RunMode mode = SelectRunMode(parameters);
  const FrontEnd frontEnd = ChooseFrontEnd(CurrentSurroundings());
  reporter.SetFrontEnd(frontEnd == FrontEnd::Desktop    ? BoxFrontEnd::Desktop
                       : frontEnd == FrontEnd::Terminal ? BoxFrontEnd::Terminal
                                                        : BoxFrontEnd::Unattended);
  if (frontEnd == FrontEnd::Unattended && mode == RunMode::Interactive) {
    std::cerr << "Tarnwell Updater: no display and no terminal to show the update check on "
                 "(DISPLAY and WAYLAND_DISPLAY are unset, and neither standard input nor output is a terminal).\n"
                 "Run it in a terminal or a desktop session, or unattended with /silentcheck, which downloads "
                 "nothing without an answer.\n";
    return kNobodyToAskExitCode;
  }

  // Qt ends the process when it finds no display, so it starts only with one.
  std::optional<QApplication> application;
  std::unique_ptr<FreezeWatchdog> freezeWatch;
  if (frontEnd == FrontEnd::Desktop) {
    application.emplace(argc, argv);
    // The application's title. Not as the display name: Qt would append that
    // to every window caption, and the dialogs' captions are exact texts.
    QApplication::setApplicationName(QStringLiteral("Tarnwell Updater"));
    QApplication::setQuitOnLastWindowClosed(false);
    QApplication::setWindowIcon(ProductIcon());
    // Freezes are watched where the GUI thread runs Qt's event loop.
    freezeWatch = reporter.WatchGuiThread();
  }

  try {
    if (frontEnd == FrontEnd::Desktop) {
      RunOnDesktop(mode);
    } else {
      RunInText(mode, frontEnd);
    }
  } catch (...) {
    // The box that follows waits for the user; that is no freeze.
    freezeWatch.reset();
    return reporter.ReportUnhandledException(std::current_exception());
  }
  return reporter.FailureReported() ? EXIT_FAILURE : EXIT_SUCCESS;
}
