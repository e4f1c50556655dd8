#pragma once

#include <sys/types.h>

#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "crash/common/CrashRequest.h"
#include "crash/common/HandlerTimeLimits.h"

namespace tarnwell {

// The program's end of the crash handler process: starts it at start-up,
// lets it trace this process, and asks it to handle a failure.
class HandlerLink {
 public:
  // Starts handlerPath, which waits for requests until this link is closed.
  // Not Connected() when it cannot be started. restartCommand is what the
  // handler runs for "Restart Application": the program and its arguments.
  HandlerLink(const std::string& handlerPath, const std::vector<std::string>& restartCommand,
              HandlerTimeLimits limits = HandlerTimeLimitsFromEnvironment());
  // Closes the link; the handler ends on its own (after a restart, it starts
  // the new program first). Waits for it, and ends it when it lingers.
  ~HandlerLink();
  HandlerLink(const HandlerLink&) = delete;
  HandlerLink& operator=(const HandlerLink&) = delete;

  bool Connected() const noexcept { return socket_ >= 0; }

  // Where the program's dialogs go from now on; every request carries it.
  void SetFrontEnd(BoxFrontEnd frontEnd) noexcept { frontEnd_.store(frontEnd); }

  // Stamps the front-end into request, sends it and waits for the user's choice; nullopt when the
  // handler is gone, dies meanwhile, cannot handle it, or shows no sign of
  // life within the limits (then it is ended, and the link stays closed).
  // One request at a time: a second caller waits, and a caller that fails
  // again while asking gets nullopt. Async-signal-safe.
  std::optional<UserChoice> Ask(CrashRequest& request) noexcept;

  // True while a request is being handled (the program's threads may be
  // stopped, and the GUI thread may wait for the user).
  bool Busy() const noexcept { return owner_.load() != 0; }

 private:
  std::optional<UserChoice> AwaitChoice() noexcept;
  void GiveUp() noexcept;

  int socket_ = -1;
  pid_t handler_ = -1;
  HandlerTimeLimits limits_;
  // Set once the handler is gone or was given up; read in signal handlers.
  std::atomic<bool> gone_{false};
  std::atomic<pid_t> owner_{0};
  std::atomic<BoxFrontEnd> frontEnd_{BoxFrontEnd::NotChosen};
};

}  // namespace tarnwell
