#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace tarnwell::test {

// A program started without a shell, its output going to logFile, killed
// when the thread that started it ends (so a crashed test leaves none); stopped
// (SIGTERM, then SIGKILL after a grace period) and reaped at destruction.
class ChildProcess {
 public:
  ChildProcess(const std::vector<std::string>& argv, const std::filesystem::path& logFile);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Whether the program is still running (reaps it when it has ended).
  bool Running();
  // Waits for the program to end; its exit code, or -1 when a signal ended it.
  int Wait();
  void Stop() noexcept;

 private:
  pid_t pid_ = -1;
};

// A loopback TCP port that is free at the moment of the call.
int FreeLoopbackPort();
// Waits until 127.0.0.1:port accepts connections, or child ends, or the
// timeout passes; true when it accepts.
bool WaitUntilAccepting(int port, ChildProcess& child, int timeoutMs = 10000);

}  // namespace tarnwell::test
