#include "platform/system/XdgOpenLauncher.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace tarnwell {

void XdgOpenLauncher::Open(const std::string& path) noexcept {
  // Everything the child needs is built before the fork: the child of a
  // threaded process must not allocate.
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};

  // A short-lived middle process starts xdg-open and exits at once; we reap
  // it here, and init adopts xdg-open, so no zombie stays behind however long
  // the opened program runs.
  const pid_t middle = ::fork();
  if (middle < 0) return;
  if (middle == 0) {
    pid_t opener = 0;
    const int rc = ::posix_spawnp(&opener, argv[0], nullptr, nullptr, argv, environ);
    ::_exit(rc == 0 ? 0 : 127);
  }
  while (::waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace tarnwell
