#pragma once

#include <sys/types.h>
#include <sys/user.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct Dwfl;

namespace tarnwell {

struct StackFrame {
  std::uint64_t pc = 0;  // the return address for every frame but an activation
  bool activation = false;
  std::string modulePath;  // empty when no module holds the address
  std::uint64_t moduleStart = 0;
  std::string function;  // demangled; empty when unknown
  std::string sourceFile;
  int sourceLine = 0;
};

struct ThreadStack {
  pid_t tid = 0;
  std::string name;
  std::vector<StackFrame> frames;  // innermost first
};

struct LoadedModule {
  std::string path;
  std::uint64_t start = 0;
  std::uint64_t end = 0;
  std::string buildId;  // hex, empty when the module has none
};

// Another process, stopped for inspection: every thread is seized and
// interrupted at construction and let go at destruction. ptrace binds the
// threads to the tracing thread, so use an instance from one thread only.
// Unwinding and symbols come from elfutils' libdwfl, with the build's own
// debug information.
class TracedProcess {
 public:
  explicit TracedProcess(pid_t pid);
  ~TracedProcess();
  TracedProcess(const TracedProcess&) = delete;
  TracedProcess& operator=(const TracedProcess&) = delete;

  pid_t Pid() const noexcept { return pid_; }
  // Threads that could be stopped, in id order.
  const std::vector<pid_t>& Threads() const noexcept { return stopped_; }
  std::optional<user_regs_struct> Registers(pid_t tid) const;
  // Up to size bytes from address; fewer where the memory ends.
  std::vector<std::uint8_t> ReadMemory(std::uint64_t address, std::size_t size) const;

  // Every stopped thread's call stack.
  std::vector<ThreadStack> Stacks();
  // Module, function and source line of an address.
  StackFrame Symbolize(std::uint64_t pc, bool activation);
  std::vector<LoadedModule> Modules();

 private:
  pid_t pid_;
  std::vector<pid_t> stopped_;
  std::map<pid_t, int> pendingSignals_;  // to be delivered again when let go
  struct DwflDeleter {
    void operator()(Dwfl* dwfl) const;
  };
  std::unique_ptr<Dwfl, DwflDeleter> dwfl_;
  bool unwindReady_ = false;
};

// The thread's name as the kernel keeps it.
std::string ThreadName(pid_t pid, pid_t tid);

}  // namespace tarnwell
