#include "crash/HandlerLink.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "crash/ThreadId.h"

extern char** environ;

namespace tarnwell {

namespace {

static_assert(std::atomic<BoxFrontEnd>::is_always_lock_free, "read in signal handlers");

void Nap() noexcept {
  const timespec pause{0, 10 * 1000 * 1000};
  ::nanosleep(&pause, nullptr);
}

// Once the handler is gone no one else may take its place as this process's tracer.
void RevokeTracer() noexcept { ::prctl(PR_SET_PTRACER, 0UL, 0, 0, 0); }

}  // namespace

HandlerLink::HandlerLink(const std::string& handlerPath, const std::vector<std::string>& restartCommand) {
  // A relative path would start whatever the current folder holds, and let it
  // trace this process: without our own location there is no handler.
  if (handlerPath.empty() || handlerPath.front() != '/') return;
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) return;
  // Only the handler's end crosses the exec.
  ::fcntl(ends[1], F_SETFD, 0);
  std::vector<std::string> arguments{handlerPath, std::to_string(ends[1])};
  arguments.insert(arguments.end(), restartCommand.begin(), restartCommand.end());
  std::vector<char*> argv;
  for (std::string& a : arguments) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int spawned = ::posix_spawn(&pid, handlerPath.c_str(), nullptr, nullptr, argv.data(), environ);
  ::close(ends[1]);
  if (spawned != 0) {
    ::close(ends[0]);
    return;
  }
  // Yama's restricted mode lets only ancestors trace; the handler is a child.
  ::prctl(PR_SET_PTRACER, static_cast<unsigned long>(pid), 0, 0, 0);
  socket_ = ends[0];
  handler_ = pid;
}

HandlerLink::~HandlerLink() {
  if (socket_ >= 0) ::close(socket_);
  if (handler_ > 0) {
    while (::waitpid(handler_, nullptr, 0) < 0 && errno == EINTR) {
    }
    RevokeTracer();
  }
}

std::optional<UserChoice> HandlerLink::Ask(CrashRequest& request) noexcept {
  if (socket_ < 0) return std::nullopt;
  const pid_t self = ThreadId();
  for (;;) {
    pid_t expected = 0;
    if (owner_.compare_exchange_strong(expected, self)) break;
    if (expected == self) return std::nullopt;  // failed again while asking
    Nap();
  }
  request.frontEnd = frontEnd_.load();
  std::optional<UserChoice> choice;
  ssize_t sent;
  do {
    sent = ::send(socket_, &request, sizeof request, MSG_NOSIGNAL);
  } while (sent < 0 && errno == EINTR);
  if (sent == static_cast<ssize_t>(sizeof request)) {
    CrashReply reply;
    ssize_t received;
    do {
      received = ::recv(socket_, &reply, sizeof reply, 0);
    } while (received < 0 && errno == EINTR);
    if (received == static_cast<ssize_t>(sizeof reply) && reply.magic == kCrashRequestMagic) choice = reply.choice;
    if (received == 0) RevokeTracer();
  } else if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
    RevokeTracer();
  }
  owner_.store(0);
  return choice;
}

}  // namespace tarnwell
