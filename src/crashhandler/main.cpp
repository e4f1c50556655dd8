// The crash handler process: started by the program at start-up, it waits
// for the program's requests on the socket it was given, handles each
// failure, and ends when the program closes its end. After "Restart
// Application" it starts the program anew once the old one is gone.
//
//   tarnwell-crashhandler SOCKET_FD PROGRAM [ARGUMENTS...]

#include <fcntl.h>
#include <spawn.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstddef>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "crash/common/BugReportLocation.h"
#include "crash/common/CrashRequest.h"
#include "crash/common/CrashRequestCheck.h"
#include "crash/common/HandlerTimeLimits.h"
#include "crashhandler/GiveUpTimer.h"
#include "crashhandler/RequestHandler.h"
#include "crashhandler/report/ReportSections.h"
#include "platform/registry/XdgRegistryView.h"
#include "utils/SafeText.h"

extern char** environ;

namespace {

void Tell(int socket, tarnwell::HandlerStage stage, tarnwell::UserChoice choice = tarnwell::UserChoice::Close) {
  tarnwell::CrashReply reply;
  reply.stage = stage;
  reply.choice = choice;
  // A program that has gone meanwhile is seen at the next receive.
  send(socket, &reply, sizeof reply, MSG_NOSIGNAL);
}

// Handles one request, telling the program how far it has come. The box must
// be up within the own limit, or the handler ends itself.
tarnwell::UserChoice HandleWithinLimits(tarnwell::RequestHandler& handler, const tarnwell::CrashRequest& request,
                                        int socket, std::chrono::milliseconds ownLimit) {
  Tell(socket, tarnwell::HandlerStage::Received);
  tarnwell::GiveUpTimer timer(ownLimit, tarnwell::EndHandlerGivenUp);
  return handler.Handle(request, [&] {
    timer.Disarm();
    Tell(socket, tarnwell::HandlerStage::BoxShown);
  });
}

void StartAnew(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    std::cerr << "tarnwell-crashhandler: could not restart " << tarnwell::SafeText(command.front()) << '\n';
  }
}

}  // namespace

int main(int argc, char* argv[]) {
  int socket = -1;
  if (argc < 3 || std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), socket).ec != std::errc() || socket < 0) {
    std::cerr << "usage: tarnwell-crashhandler SOCKET_FD PROGRAM [ARGUMENTS...]\n";
    return 2;
  }
  // Nothing the handler starts (the mail program, an editor) may hold the link.
  fcntl(socket, F_SETFD, FD_CLOEXEC);
  const std::vector<std::string> restartCommand(argv + 2, argv + argc);
  // elfutils would ask a debug-info server named here for every module
  // without local symbols, while the program stands still, and tell it which
  // builds the user runs. The program started anew keeps the setting.
  std::optional<std::string> debuginfodUrls;
  if (const char* urls = std::getenv("DEBUGINFOD_URLS")) debuginfodUrls = urls;
  unsetenv("DEBUGINFOD_URLS");
  const pid_t program = getppid();
  const std::filesystem::path programPath = restartCommand.front();

  // The report sections, registered before the program's entry runs.
  tarnwell::ReportSections sections;
  tarnwell::RegisterStandardSections(sections);
  const tarnwell::XdgRegistryView registry;
  tarnwell::RequestHandler handler(program, socket, programPath, sections,
                                   tarnwell::BugReportFolders(programPath, registry),
                                   tarnwell::PerUserFolder(registry).value_or(std::filesystem::path()));

  const tarnwell::HandlerTimeLimits limits = tarnwell::HandlerTimeLimitsFromEnvironment();
  bool restart = false;
  for (;;) {
    // One byte more than a request, so that a longer datagram is not taken cut.
    std::array<std::byte, sizeof(tarnwell::CrashRequest) + 1> buffer;
    const ssize_t received = recv(socket, buffer.data(), buffer.size(), 0);
    if (received < 0 && errno == EINTR) continue;
    if (received <= 0) break;  // the program has ended
    const auto request = tarnwell::CheckedCrashRequest(std::span(buffer.data(), static_cast<std::size_t>(received)));
    if (!request) continue;
    tarnwell::CrashReply reply;
    try {
      reply.choice = HandleWithinLimits(handler, *request, socket, limits.ownLimit);
    } catch (const std::exception& e) {
      // Out of memory, say: the program then reports the failure itself.
      reply.stage = tarnwell::HandlerStage::Failed;
      try {
        std::cerr << "tarnwell-crashhandler: could not handle the failure: " << tarnwell::SafeText(e.what()) << '\n';
      } catch (...) {
        // Not even that; the program's own report still comes.
      }
    }
    restart = reply.stage == tarnwell::HandlerStage::Answered && reply.choice == tarnwell::UserChoice::Restart;
    if (send(socket, &reply, sizeof reply, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof reply)) break;
  }
  close(socket);
  if (restart) {
    if (debuginfodUrls) setenv("DEBUGINFOD_URLS", debuginfodUrls->c_str(), 1);
    StartAnew(restartCommand);
  }
  return EXIT_SUCCESS;
}
