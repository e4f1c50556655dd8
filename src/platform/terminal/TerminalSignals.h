#pragma once

#include <signal.h>
#include <termios.h>

#include <optional>

namespace tarnwell {

// While it lives: SIGINT no longer ends the process but is noted as an
// interrupt (the dialog on screen takes it as its cancel), and SIGTERM,
// SIGHUP and SIGQUIT put the terminal's mode back before they end the process
// as usual. The previous handlers return when it goes. One at a time.
class TerminalSignalScope {
 public:
  // mode: the terminal mode to restore on fd at a termination; none when the
  // input is no terminal.
  TerminalSignalScope(int fd, std::optional<termios> mode);
  ~TerminalSignalScope();
  TerminalSignalScope(const TerminalSignalScope&) = delete;
  TerminalSignalScope& operator=(const TerminalSignalScope&) = delete;

  // True once for each SIGINT that came since the last call.
  static bool TakeInterrupt() noexcept;

 private:
  struct sigaction previousInterrupt_ {};
  struct sigaction previousTermination_[3]{};
};

}  // namespace tarnwell
