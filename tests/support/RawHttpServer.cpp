#include "RawHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>
#include <system_error>

namespace tarnwell::test {
namespace {

// Call it straight after the failed call, before anything else can change errno.
[[noreturn]] void ThrowSystemError(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

// Adds what was sent to total, also when the peer goes away midway.
bool SendAll(int fd, const std::string& bytes, std::mutex& mutex, std::uint64_t& total) {
  std::size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    sent += static_cast<std::size_t>(n);
    const std::lock_guard lock(mutex);
    total += static_cast<std::uint64_t>(n);
  }
  return true;
}

}  // namespace

RawHttpServer::RawHttpServer(std::vector<ScriptedReply> replies) : replies_(std::move(replies)) {
  if (replies_.empty()) throw std::invalid_argument("RawHttpServer needs at least one reply");
  Listen();
}

RawHttpServer::RawHttpServer(Replier replier) : replier_(std::move(replier)) {
  if (!replier_) throw std::invalid_argument("RawHttpServer needs a replier");
  Listen();
}

void RawHttpServer::Listen() {
  listener_ = ScopedFd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!listener_) ThrowSystemError("socket");
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) ThrowSystemError("bind");
  if (::listen(listener_.Get(), 8) != 0) ThrowSystemError("listen");
  socklen_t length = sizeof address;
  if (::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ThrowSystemError("getsockname");
  }
  port_ = ntohs(address.sin_port);
  int pipeFds[2];
  if (::pipe2(pipeFds, O_CLOEXEC) != 0) ThrowSystemError("pipe2");
  stopRead_ = ScopedFd(pipeFds[0]);
  stopWrite_ = ScopedFd(pipeFds[1]);
  thread_ = std::thread([this] { Run(); });
}

RawHttpServer::~RawHttpServer() {
  // The byte is never read, so the pipe stays readable: Serve gives up first, then Run sees the
  // same signal and leaves its loop. The join must come before the members that the thread uses
  // are destroyed.
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(stopWrite_.Get(), &byte, 1);
  thread_.join();
}

std::string RawHttpServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawHttpServer::Requests() const {
  const std::lock_guard lock(mutex_);
  return requests_;
}

int RawHttpServer::Connections() const {
  const std::lock_guard lock(mutex_);
  return connections_;
}

std::uint64_t RawHttpServer::BytesSent() const {
  const std::lock_guard lock(mutex_);
  return bytesSent_;
}

// A timeout also returns true, which is how Serve uses it as a delay. A negative fd leaves only
// the stop pipe to wait for, and a timeout of -1 waits without limit. When data and stop are both
// there, stop wins. A signal restarts the wait with the full timeout.
bool RawHttpServer::WaitReadable(int fd, std::chrono::milliseconds timeout) {
  pollfd fds[2] = {{stopRead_.Get(), POLLIN, 0}, {fd, POLLIN, 0}};
  const nfds_t count = fd >= 0 ? 2 : 1;
  while (true) {
    const int ready = ::poll(fds, count, static_cast<int>(timeout.count()));
    if (ready < 0 && errno == EINTR) continue;
    return ready >= 0 && (fds[0].revents & POLLIN) == 0;
  }
}

void RawHttpServer::Run() {
  while (WaitReadable(listener_.Get(), std::chrono::milliseconds(-1))) {
    ScopedFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection) continue;
    {
      const std::lock_guard lock(mutex_);
      ++connections_;
    }
    Serve(std::move(connection));
  }
}

void RawHttpServer::Serve(ScopedFd connection) {
  const int fd = connection.Get();
  std::string pending;
  while (true) {
    // Read one request head.
    std::size_t end;
    while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
      if (!WaitReadable(fd, std::chrono::milliseconds(-1))) return;
      char buffer[4096];
      const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
      if (n <= 0) return;
      pending.append(buffer, static_cast<std::size_t>(n));
    }
    const std::size_t index = [&] {
      const std::lock_guard lock(mutex_);
      requests_.push_back(pending.substr(0, end + 4));
      return requests_.size() - 1;
    }();
    const std::string head = pending.substr(0, end + 4);
    pending.erase(0, end + 4);
    const ScriptedReply reply = replier_ ? replier_(index, head) : replies_[std::min(index, replies_.size() - 1)];

    for (const auto& chunk : reply.chunks) {
      if (chunk.delay.count() > 0) {
        // Only the stop ends the wait early.
        if (!WaitReadable(-1, chunk.delay)) return;
      }
      if (!SendAll(fd, chunk.bytes, mutex_, bytesSent_)) return;
    }
    switch (reply.after) {
      case AfterReply::Close: return;
      case AfterReply::Reset: {
        const linger abort{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
        return;
      }
      case AfterReply::Hold:
        // Until the server stops or the client goes away.
        while (WaitReadable(fd, std::chrono::milliseconds(-1))) {
          char buffer[4096];
          if (::recv(fd, buffer, sizeof buffer, 0) <= 0) return;
        }
        return;
      case AfterReply::Keep: break;
    }
  }
}

ScriptedReply SimpleReply(const std::string& statusLine, const std::vector<std::string>& headers,
                          const std::string& body, AfterReply after) {
  std::string bytes = statusLine + "\r\n";
  for (const auto& header : headers) bytes += header + "\r\n";
  bytes += "\r\n" + body;
  return ScriptedReply{{ReplyChunk{bytes}}, after};
}

// Sizes are written in hex: a piece of 26 bytes starts with "1a". An empty piece would come out as
// the closing zero chunk and end the body early, so pieces should not be empty.
std::string Chunked(const std::vector<std::string>& pieces) {
  std::string bytes;
  char size[32];
  for (const auto& piece : pieces) {
    std::snprintf(size, sizeof size, "%zx\r\n", piece.size());
    bytes += size + piece + "\r\n";
  }
  return bytes + "0\r\n\r\n";
}

}  // namespace tarnwell::test
