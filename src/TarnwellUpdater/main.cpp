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
#include "TarnwellUpdater/InformationRequest.h"
#include "TarnwellUpdater/RunMode.h"
#include "TarnwellUpdater/UpdateServiceAddress.h"
#include "crash/CrashReporter.h"
#include "crash/FreezeWatchdog.h"
#include "dmApplication/DialogDesigns.h"
#include "dmApplication/TApplicationData.h"
#include "platform/http/CurlHttpClientFactory.h"
#include "platform/proxy/LibproxyProxySource.h"
#include "platform/qt/ProductIcon.h"
#include "platform/qt/QtDialogFactory.h"
#include "platform/qt/QtMessagePump.h"
#include "platform/registry/XdgRegistryView.h"
#include "platform/system/SteadyClock.h"
#include "platform/system/XdgOpenLauncher.h"

namespace {

// The check itself. Everything it creates is released before it returns or
// throws, so a failure reaches the reporter with no dialog left on screen.
void RunUpdateCheck(tarnwell::RunMode mode) {
  using namespace tarnwell;
  QtDialogFactory dialogs;
  CurlHttpClientFactory http;
  XdgOpenLauncher shell;
  const std::string service = UpdateServiceAddress();
  LibproxyProxySource proxy(service);
  XdgRegistryView registry;
  SteadyClock clock;
  QtMessagePump pump;
  std::optional<UpdateKey> firmwareKey;
  if (const auto key = BuiltInUpdateKey()) firmwareKey = ParseUpdateKey(*key);

  auto applicationData = std::make_unique<TApplicationData>(TApplicationSeams{
      dialogs, http, shell, proxy, registry, clock, pump, service, DownloadsPageUrl(service), firmwareKey});
  if (mode == RunMode::Silent) {
    applicationData->SilentCheckForUpdate();
  } else {
    applicationData->CheckForUpdate();
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  // Read before Qt takes its own options out of argv.
  const std::vector<std::string> arguments(argv, argv + argc);
  const std::vector<std::string> parameters(arguments.begin() + (argc > 0 ? 1 : 0), arguments.end());
  // Answered before any display is needed, so packaging checks can ask too.
  if (const auto information = tarnwell::InformationRequested(parameters)) {
    std::cout << *information << std::flush;
    return std::cout ? EXIT_SUCCESS : EXIT_FAILURE;
  }

  // Before anything else of the program runs, so every failure is caught.
  tarnwell::CrashReporter reporter(arguments);

  QApplication application(argc, argv);
  // The application's title. Not as the display name: Qt would append that to
  // every window caption, and the dialogs' captions are exact texts.
  QApplication::setApplicationName(QStringLiteral("Tarnwell Updater"));
  QApplication::setQuitOnLastWindowClosed(false);
  QApplication::setWindowIcon(tarnwell::ProductIcon());

  auto freezeWatch = reporter.WatchGuiThread();
  try {
    RunUpdateCheck(tarnwell::SelectRunMode(parameters));
  } catch (...) {
    // The box that follows waits for the user; that is no freeze.
    freezeWatch.reset();
    return reporter.ReportUnhandledException(std::current_exception());
  }
  return reporter.FailureReported() ? EXIT_FAILURE : EXIT_SUCCESS;
}
