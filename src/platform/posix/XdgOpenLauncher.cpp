#include "platform/posix/XdgOpenLauncher.h"

#include <spawn.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include <system_error>

#include "utils/MessageQuote.h"

extern char** environ;

namespace tarnwell {

namespace {

struct SpawnAttributes {
  SpawnAttributes() { posix_spawnattr_init(&value); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&value); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t value;
};

ELaunchError LaunchError(const std::string& path, int error) {
  return ELaunchError("Cannot open \"" + QuoteForMessage(path) +
                      "\": the desktop's opener xdg-open could not be started. " +
                      std::generic_category().message(error));
}

}  // namespace

void XdgOpenLauncher::Open(const std::string& path) {
  // Everything the child needs is built before the fork: the child of a
  // threaded process must not allocate.
  std::string program = "xdg-open";
  std::string argument = path;
  char* argv[] = {program.data(), argument.data(), nullptr};
  // A session of its own: the opened program must outlive us also when we
  // lead a terminal's session (ssh -t), whose end hangs up everything in it,
  // and a Ctrl+C typed there later is not for it.
  SpawnAttributes attributes;
  posix_spawnattr_setflags(&attributes.value, POSIX_SPAWN_SETSID);

  // A short-lived middle process starts xdg-open and exits at once; we reap
  // it here, and init adopts xdg-open, so no zombie stays behind however long
  // the opened program runs.
  const pid_t middle = ::fork();
  if (middle < 0) throw LaunchError(path, errno);
  if (middle == 0) {
    pid_t opener = 0;
    // posix_spawnp's error number is the middle process's exit status.
    const int rc = ::posix_spawnp(&opener, argv[0], nullptr, &attributes.value, argv, environ);
    ::_exit(rc > 0 && rc < 126 ? rc : (rc == 0 ? 0 : 125));
  }
  int status = 0;
  while (::waitpid(middle, &status, 0) < 0) {
    if (errno != EINTR) return;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) != 0) throw LaunchError(path, WEXITSTATUS(status));
}

}  // namespace tarnwell
