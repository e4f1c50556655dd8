#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "ScopedFd.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell::test {

// A pipe for a terminal session's input or output: one answer per line.
class Pipe {
 public:
  Pipe() {
    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    read_ = ScopedFd(fds[0]);
    write_ = ScopedFd(fds[1]);
  }
  int ReadEnd() const { return read_.Get(); }
  int WriteEnd() const { return write_.Get(); }
  void CloseWrite() { write_.Reset(); }
  // Everything written, once the write end is closed.
  std::string Drain() {
    CloseWrite();
    std::string text;
    char buffer[512];
    ssize_t got = 0;
    while ((got = read(read_.Get(), buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<std::size_t>(got));
    return text;
  }

 private:
  ScopedFd read_;
  ScopedFd write_;
};

// A terminal session that reads its answers from a pipe and writes into
// another, whose text Shown() collects so far.
class PipedTerminal {
 public:
  explicit PipedTerminal(const std::string& answers) {
    // Small enough for the pipe's buffer, so nothing waits for a reader.
    if (write(input_.WriteEnd(), answers.data(), answers.size()) != static_cast<ssize_t>(answers.size())) {
      throw std::runtime_error("write");
    }
    input_.CloseWrite();
    fcntl(output_.ReadEnd(), F_SETFL, O_NONBLOCK);
    session_ = std::make_unique<TerminalSession>(input_.ReadEnd(), TerminalSession::Input::Lines, output_.WriteEnd(),
                                                 std::nullopt);
  }

  TerminalSession& Session() { return *session_; }
  std::string Shown() {
    char buffer[4096];
    ssize_t got = 0;
    while ((got = read(output_.ReadEnd(), buffer, sizeof buffer)) > 0) {
      shown_.append(buffer, static_cast<std::size_t>(got));
    }
    return shown_;
  }

 private:
  Pipe input_;
  Pipe output_;
  std::unique_ptr<TerminalSession> session_;  // goes before the pipes it uses
  std::string shown_;
};

}  // namespace tarnwell::test
