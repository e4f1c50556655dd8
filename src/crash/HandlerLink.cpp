#include "crash/HandlerLink.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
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

// Milliseconds on the monotonic clock. Async-signal-safe.
std::int64_t NowMs() noexcept {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

constexpr std::int64_t kNoDeadline = -1;

enum class Receipt { Reply, Ended, TimedOut };

// One reply, waiting until deadline (kNoDeadline: as long as it takes). The
// time this thread spends stopped by the handler counts; the handler bounds
// that stretch itself. Async-signal-safe.
Receipt ReceiveBy(int socket, std::int64_t deadline, CrashReply& reply) noexcept {
  for (;;) {
    int wait = -1;
    if (deadline != kNoDeadline) {
      const std::int64_t left = deadline - NowMs();
      wait = left > 0 ? static_cast<int>(left) : 0;
    }
    pollfd readable{socket, POLLIN, 0};
    const int ready = ::poll(&readable, 1, wait);
    if (ready < 0 && errno == EINTR) continue;
    if (ready == 0) return Receipt::TimedOut;
    if (ready < 0) return Receipt::Ended;
    const ssize_t received = ::recv(socket, &reply, sizeof reply, MSG_DONTWAIT);
    if (received < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (received <= 0) return Receipt::Ended;
    if (received == static_cast<ssize_t>(sizeof reply) && reply.magic == kCrashRequestMagic) return Receipt::Reply;
    // Anything else is no sign of life; the deadline stands.
  }
}

}  // namespace

HandlerLink::HandlerLink(const std::string& handlerPath, const std::vector<std::string>& restartCommand,
                         HandlerTimeLimits limits)
    : limits_(limits) {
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
    // The handler ends once it sees the link closed (after a restart, once it
    // has started the new program); one that lingers would keep this process
    // from ending.
    const std::int64_t deadline = NowMs() + limits_.received.count();
    pid_t ended = 0;
    while ((ended = ::waitpid(handler_, nullptr, WNOHANG)) == 0 && NowMs() < deadline) Nap();
    if (ended == 0) {
      ::kill(handler_, SIGKILL);
      while (::waitpid(handler_, nullptr, 0) < 0 && errno == EINTR) {
      }
    }
    RevokeTracer();
  }
}

void HandlerLink::GiveUp() noexcept {
  // A handler that hangs must neither show a box after the program's own
  // report nor stay as this process's tracer. Reaped by the destructor.
  gone_.store(true);
  ::kill(handler_, SIGKILL);
  RevokeTracer();
}

std::optional<UserChoice> HandlerLink::AwaitChoice() noexcept {
  std::int64_t deadline = NowMs() + limits_.received.count();
  for (;;) {
    CrashReply reply;
    const Receipt receipt = ReceiveBy(socket_, deadline, reply);
    if (receipt == Receipt::TimedOut) {
      GiveUp();
      return std::nullopt;
    }
    if (receipt == Receipt::Ended) {
      gone_.store(true);
      RevokeTracer();
      return std::nullopt;
    }
    switch (reply.stage) {
      case HandlerStage::Received: deadline = NowMs() + limits_.boxShown.count(); break;
      case HandlerStage::BoxShown: deadline = kNoDeadline; break;
      case HandlerStage::Answered: return reply.choice;
      case HandlerStage::Failed: return std::nullopt;
    }
  }
}

std::optional<UserChoice> HandlerLink::Ask(CrashRequest& request) noexcept {
  if (socket_ < 0 || gone_.load()) return std::nullopt;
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
    choice = AwaitChoice();
  } else if (sent < 0 && (errno == EPIPE || errno == ECONNRESET)) {
    gone_.store(true);
    RevokeTracer();
  }
  owner_.store(0);
  return choice;
}

}  // namespace tarnwell
