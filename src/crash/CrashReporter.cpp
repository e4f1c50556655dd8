/*
 * Passes failures of this process to the handler process and falls back to a report of its own
 * when no answer comes. Escaped exceptions arrive through ReportUnhandledException, freezes
 * through the callback given to FreezeWatchdog. Both fill a CrashRequest and send it with
 * link_.Ask; only an empty result leads to fallback_ and a message on stderr.
 */
#include "crash/CrashReporter.h"

#include <unistd.h>

#include <iostream>

#include "crash/FatalSignalGuard.h"
#include "crash/FreezeWatchdog.h"
#include "crash/ThreadId.h"
#include "crash/ThrowStack.h"
#include "crash/common/BugReportLocation.h"
#include "crash/common/ClassFilter.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/ExceptionDescription.h"
#include "platform/registry/XdgRegistryView.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

constexpr int kFailureExitCode = 1;
constexpr const char* kHandlerName = "tarnwell-crashhandler";

// The first argument gives way to the executable's own path, so a restart doesn't depend on how
// the program was called; the rest, such as /silentcheck, is kept.
std::vector<std::string> RestartCommand(const std::vector<std::string>& arguments) {
  std::vector<std::string> command{OwnExecutable().string()};
  command.insert(command.end(), arguments.begin() + (arguments.empty() ? 0 : 1), arguments.end());
  return command;
}

std::string JoinClassNames(const std::vector<std::string>& names) {
  std::string joined;
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

// Without a handler: the message and where the report went, on stderr.
void TellWithoutHandler(const std::string& text, const std::optional<SavedBugReport>& saved) {
  std::cerr << SafeText(text) << '\n';
  if (saved) std::cerr << "Bug report: " << SafeText(saved->file.string()) << '\n';
  std::cerr.flush();
}

}  // namespace

CrashReporter::CrashReporter(const std::vector<std::string>& arguments)
    : link_((OwnExecutable().parent_path() / kHandlerName).string(), RestartCommand(arguments)),
      fallback_(BugReportFolders(OwnExecutable(), XdgRegistryView()), OwnExecutable().string()) {
  PrepareThrowStackCapture();
  // Comes last because the guard gets this object, whose link_ and fallback_ must be ready for its
  // handlers. As a later member it is also destroyed before them.
  signals_ = std::make_unique<FatalSignalGuard>(*this);
}

// Defined here because unique_ptr needs the complete FatalSignalGuard to delete it.
CrashReporter::~CrashReporter() = default;

std::unique_ptr<FreezeWatchdog> CrashReporter::WatchGuiThread() {
  if (!crashsettings::CheckFreeze) return nullptr;
  // Both callbacks capture this, so the watchdog must be released before the reporter.
  return std::make_unique<FreezeWatchdog>(
      FreezeTimeoutFromEnvironment(), [this] { return ReportFreeze(); }, [this] { return link_.Busy(); });
}

int CrashReporter::ReportUnhandledException(const std::exception_ptr& failure) noexcept {
  try {
    const ExceptionDescription description = DescribeException(failure);
    const std::vector<std::uint64_t> frames = ThrowStackOf(description.object);
    const auto request = std::make_unique<CrashRequest>();
    request->kind = FailureKind::Exception;
    request->threadId = ThreadId();
    CopyToField(request->classNames, JoinClassNames(description.classNames).c_str());
    CopyToField(request->message, description.message.c_str());
    for (const std::uint64_t frame : frames) {
      // Frames beyond the request's fixed array are left out; the fallback below still gets the
      // whole list.
      if (request->throwFrameCount == kMaxThrowFrames) break;
      request->throwFrames[request->throwFrameCount++] = frame;
    }
    // Any answer ends the run alike, since the check has already been unwound and can't be
    // continued.
    if (link_.Ask(*request)) return kFailureExitCode;

    const auto& group = ChooseFilterGroup(description.classNames);
    std::optional<SavedBugReport> saved;
    // front() needs at least one class name from DescribeException. A group with NoBugRep still
    // gets its message on stderr, just no file.
    if (!group.NoBugRep) saved = fallback_.Save(description.classNames.front(), description.message, false, frames);
    TellWithoutHandler(description.classNames.front() + ": " + description.message, saved);
  } catch (...) {
    // Out of memory on the way: the exit code still tells.
  }
  return kFailureExitCode;
}

bool CrashReporter::ReportFreeze() noexcept {
  // Set before the question, so that main ends non-zero even if the user continues and the check
  // then succeeds.
  failureReported_.store(true);
  CrashRequest request;
  request.kind = FailureKind::Freeze;
  // The GUI thread is the main thread, whose id is the process id.
  request.threadId = ::getpid();
  const auto choice = link_.Ask(request);
  if (choice == UserChoice::Continue) return true;
  // No choice means no answer from the handler, so the minimal report is saved here; an answer
  // other than Continue goes straight to the exit.
  if (!choice) {
    try {
      TellWithoutHandler(std::string(crashsettings::FrozenMsg), fallback_.Save("", "", true, {}));
    } catch (...) {
    }
  }
  // The GUI thread is stuck: nothing can be unwound, so end at once.
  ::_exit(kFailureExitCode);
}

}  // namespace tarnwell
