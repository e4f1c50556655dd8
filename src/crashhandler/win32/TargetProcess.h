#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/win32/Win32Handles.h"

namespace tarnwell {

struct LoadedModule {
  std::string path;
  std::uint64_t base = 0;
  std::uint64_t size = 0;
};

struct CodeFrame {
  std::uint64_t pc = 0;
  std::string modulePath;  // empty when no module holds pc
  std::uint64_t moduleBase = 0;
  std::string function;  // empty when the debug information does not say
  std::string sourceFile;
  unsigned sourceLine = 0;
};

struct ThreadState {
  DWORD id = 0;
  std::string name;
  bool main = false;  // the process's first thread
  UniqueHandle handle;
  std::unique_ptr<CONTEXT> context;  // nullptr when it could not be read
};

// The failing program, as the handler sees it through a handle to it: its
// modules, its memory, its threads' stacks, unwound from the x64 unwind data
// with DbgHelp and named from the debug information DbgHelp can read.
class TargetProcess {
 public:
  explicit TargetProcess(HANDLE process);
  ~TargetProcess();
  TargetProcess(const TargetProcess&) = delete;
  TargetProcess& operator=(const TargetProcess&) = delete;

  DWORD Id() const noexcept { return id_; }
  HANDLE Handle() const noexcept { return process_; }
  const std::vector<LoadedModule>& Modules() const noexcept { return modules_; }

  // What can be read of size bytes from address; shorter at an unreadable page.
  std::vector<std::uint8_t> ReadMemory(std::uint64_t address, std::size_t size) const;

  // The frame at pc; a return address is named by the call before it.
  CodeFrame Symbolize(std::uint64_t pc, bool returnAddress) const;

  // The stack from context outwards, innermost first.
  std::vector<CodeFrame> Walk(HANDLE thread, const CONTEXT& context) const;

 private:
  HANDLE process_;
  DWORD id_;
  bool symbols_ = false;
  std::vector<LoadedModule> modules_;
};

class SuspensionLedger;

// Every thread of the process suspended through ledger, and its registers
// read, for as long as this lives; resumed when it goes.
class SuspendedThreads {
 public:
  SuspendedThreads(DWORD process, SuspensionLedger& ledger);
  ~SuspendedThreads();
  SuspendedThreads(const SuspendedThreads&) = delete;
  SuspendedThreads& operator=(const SuspendedThreads&) = delete;

  std::vector<ThreadState>& Threads() noexcept { return threads_; }

  // Lets them run on now, their registers kept.
  void ResumeNow();

  // For a frozen thread that still wakes now and then (a loop around a
  // wait with a time-out): lets it run on for moments until two readings of
  // its registers agree, and keeps those, so that the same freeze gives the
  // same stack and its reports merge. Gives up after a few tries.
  void ReadWhereItWaits(DWORD thread);

 private:
  void SuspendAll(DWORD process);

  SuspensionLedger& ledger_;
  std::vector<ThreadState> threads_;
  bool resumed_ = false;
};

}  // namespace tarnwell
