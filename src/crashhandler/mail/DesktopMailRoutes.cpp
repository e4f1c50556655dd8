#include "crashhandler/mail/DesktopMailRoutes.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "crash/common/OwnFolder.h"
#include "crash/common/UniqueFd.h"
#include "crashhandler/mail/MailtoLink.h"
#include "utils/SafeText.h"

extern char** environ;

namespace tarnwell {

namespace {

// Runs a program found on PATH, without a shell, and waits for it at most
// timeLimit; true when it exited with 0. One still running then is killed.
bool RunAndWait(std::vector<std::string> command, std::chrono::milliseconds timeLimit) {
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    std::cerr << "tarnwell-crashhandler: could not start " << SafeText(command.front()) << ": "
              << std::generic_category().message(error) << '\n';
    return false;
  }
  // Readable when the child ends: a wait with a limit, and no signal handler.
  const UniqueFd ended(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (ended) {
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      pollfd watch{ended.Get(), POLLIN, 0};
      const int ready = left.count() > 0 ? ::poll(&watch, 1, static_cast<int>(left.count())) : 0;
      if (ready > 0) break;
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) break;  // waited for below, without a limit, as before pidfds
      std::cerr << "tarnwell-crashhandler: " << SafeText(command.front()) << " did not finish within "
                << std::chrono::duration<double>(timeLimit).count() << " s\n";
      ::kill(pid, SIGKILL);
      break;
    }
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::cerr << "tarnwell-crashhandler: " << SafeText(command.front()) << " failed\n";
  return false;
}

// A new file of the user's alone, never written through a link another user planted.
bool WriteAttachment(int folder, const std::string& name, const std::string& bytes) {
  const UniqueFd out = ReplaceWithOwnFile(folder, name);
  if (!out) return false;
  for (std::size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::write(out.Get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<std::size_t>(n);
  }
  return true;
}

}  // namespace

bool XdgEmailRoute::Send(const MailMessage& message, const StageReport&) {
  // Both the per-user folder and the attachments' one must be the user's alone.
  const UniqueFd parent = OpenOwnFolder(folder_.parent_path());
  const UniqueFd folder = parent ? OpenOwnFolder(folder_) : UniqueFd(-1);
  if (!folder) {
    std::cerr << "tarnwell-crashhandler: " << std::quoted(SafeText(folder_.string())) << " is not a folder of the user's that only they may write\n";
    return false;
  }
  // Every local user can read a command line: the report goes only as a file.
  std::string body = message.body;
  if (!message.attachments.empty()) body = "The bug report is attached (" + message.attachments.front().name + ").\n";
  std::vector<std::string> command{"xdg-email", "--utf8", "--subject", message.subject, "--body",
                                   Shortened(body, kArgumentBodyLimit)};
  for (const MailAttachment& attachment : message.attachments) {
    const std::filesystem::path file = folder_ / attachment.name;
    if (!WriteAttachment(folder.Get(), attachment.name, attachment.bytes)) {
      std::cerr << "tarnwell-crashhandler: could not write " << std::quoted(SafeText(file.string())) << '\n';
      return false;
    }
    command.insert(command.end(), {"--attach", file.string()});
  }
  command.push_back(message.to);
  return RunAndWait(std::move(command), timeLimit_);
}

bool MailtoRoute::Send(const MailMessage& message, const StageReport&) {
  return RunAndWait({"xdg-open", MailtoLink(message)}, timeLimit_);
}

}  // namespace tarnwell
