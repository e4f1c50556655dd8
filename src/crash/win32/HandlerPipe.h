#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <optional>

#include "crash/common/CrashRequest.h"
#include "crash/common/HandlerTimeLimits.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

// The program's end of its link to the crash handler process: starts
// tarnwell-crashhandler.exe from the given path with one anonymous pipe each
// way and a handle to this process, the only handles it inherits, and the
// program's command line (crash/common/HandlerArguments.h), and asks it
// about one failure at a time.
class HandlerPipe {
 public:
  // Starts the handler on a thread of its own: starting a process takes a
  // while, and the program's start does not wait for it. No handler (nothing
  // to start there, or it would not start): Ask then answers nullopt.
  HandlerPipe(std::filesystem::path handler, HandlerTimeLimits limits);
  ~HandlerPipe();
  HandlerPipe(const HandlerPipe&) = delete;
  HandlerPipe& operator=(const HandlerPipe&) = delete;

  // Sends the request and waits for the user's choice: the handler must take
  // it and then show its box within the limits, and the user has all the time
  // they want. nullopt when there is no handler, it has ended, could not
  // handle the request, missed a limit (it is ended then, so that no box of
  // its own comes after the program's), or this thread is already asking (a
  // failure while reporting). Other threads that fail meanwhile wait their
  // turn. Allocates nothing.
  std::optional<UserChoice> Ask(const CrashRequest& request) noexcept;

  // Whether that thread is in Ask now.
  bool IsAsking(DWORD thread) const noexcept { return asking_.load() == thread; }
  // Whether any thread is.
  bool Busy() const noexcept { return asking_.load() != 0; }

 private:
  static DWORD WINAPI StartThread(void* pipe);
  void Start() noexcept;
  bool Write(const void* data, DWORD size) noexcept;
  bool Read(void* data, DWORD size, DWORD withinMs) noexcept;
  std::optional<UserChoice> AwaitChoice() noexcept;

  std::filesystem::path path_;
  HandlerTimeLimits limits_;
  UniqueHandle starting_;  // the thread that starts the handler
  UniqueHandle handler_;
  UniqueHandle toHandler_;
  UniqueHandle fromHandler_;
  std::atomic<DWORD> asking_{0};  // the thread that holds the link, 0 for none
  std::atomic<bool> lost_{false};
};

}  // namespace tarnwell
