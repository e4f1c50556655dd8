/*
 * Takes one failure from settings group to the user's answer. Handle picks the group, creates the
 * box actions, has BuildReportNow write the report, passes it through BeforeSave, saves it, hands
 * the result to Saved and then runs the box. That order matters: BeforeSave can still change what
 * reaches the file, while Saved needs the final text and path.
 */
#include "crashhandler/win32/RequestHandler.h"

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "crash/common/BugReportFile.h"
#include "crash/common/ClassFilter.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/Placeholder.h"
#include "crash/common/ReportParts.h"
#include "crashhandler/win32/ErrorBoxes.h"
#include "crashhandler/win32/PleaseWaitBox.h"
#include "crashhandler/win32/ReportBuilder.h"
#include "crashhandler/win32/TargetProcess.h"

namespace tarnwell {

namespace {

// Empty names are dropped: "A,,B" gives "A" and "B", and an empty string gives an empty list.
std::vector<std::string> SplitClassNames(const std::string& joined) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= joined.size()) {
    // Without a further comma find gives npos, which min cuts to the length; start then passes the
    // end and the loop stops after the last name.
    const std::size_t comma = std::min(joined.find(',', start), joined.size());
    if (comma > start) names.push_back(joined.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

}  // namespace

RequestHandler::RequestHandler(HANDLE program, std::filesystem::path programPath,
                               std::vector<std::filesystem::path> reportFolders, std::filesystem::path perUserFolder,
                               BoxActionsFactory actions)
    : program_(program),
      programPath_(std::move(programPath)),
      reportFolders_(std::move(reportFolders)),
      perUserFolder_(std::move(perUserFolder)),
      actions_(std::move(actions)) {}

std::string RequestHandler::BuildReportNow(const CrashRequest& request, SuspensionLedger& ledger, bool suspend) const {
  try {
    // Opened inside the try, so a program that cannot be opened also ends in the header-only
    // report.
    TargetProcess process(program_);
    // Without the pause the list is still wanted, only not held still.
    SuspendedThreads threads(process.Id(), ledger);
    if (!suspend) threads.ResumeNow();
    if (request.kind == FailureKind::Freeze) threads.ReadWhereItWaits(static_cast<DWORD>(request.threadId));
    return BuildReport(request, process, threads.Threads(), programPath_.string());
  } catch (...) {
    // Whatever the program or the system held, the box and a report still come.
    return UnreadProcessReport(request, programPath_.string(), FailureReason());
  }
}

UserChoice RequestHandler::Handle(const CrashRequest& request, SuspensionLedger& ledger,
                                  const std::function<void()>& boxShown) {
  // A freeze has its own group and its class names are not looked at.
  const auto& group = request.kind == FailureKind::Freeze ? crashsettings::Gn
                                                          : ChooseFilterGroup(SplitClassNames(request.classNames));
  const std::string appName = programPath_.stem().string();
  const std::string title = Expand(crashsettings::TitleBar, "%appname%", appName);
  const std::string boxText = request.kind == FailureKind::Freeze
                                  ? std::string(crashsettings::FrozenMsg)
                                  : Expand(crashsettings::ExceptMsg, "%exceptMsg%", request.message);
  const bool fullBox = group.ShowCfg != crashsettings::BoxKind::SimpleBox;

  // Now, while the program's windows are still on screen.
  std::unique_ptr<BoxActions> actions =
      fullBox && actions_ ? actions_(FailingProgram{program_, programPath_, appName, perUserFolder_}) : nullptr;
  std::string report;
  // With NoBugRep the report stays empty and neither BeforeSave nor Saved is called, so
  // MailAndSave's two buttons do nothing.
  if (!group.NoBugRep) {
    const bool suspend = crashsettings::PauseThreads && !group.NoSuspend;
    const auto build = [&] { return BuildReportNow(request, ledger, suspend); };
    report = crashsettings::PlWaitBox ? BuildBehindWaitBox(build) : build();
    if (actions) report = actions->BeforeSave(std::move(report));
    std::optional<SavedBugReport> saved;
    if (crashsettings::AutoSave && !report.empty()) {
      saved =
          SaveBugReport(reportFolders_, std::string(crashsettings::BugRepFile), report, crashsettings::BugRepFileSize);
    }
    // From here on the box and the actions use the text SaveBugReport returned, not the one passed
    // to it.
    if (saved) report = saved->report;
    // Called without a file too, when AutoSave is off or nothing was saved, so that Mail and Save
    // still have the report.
    if (actions) actions->Saved(report, saved ? std::optional(saved->file) : std::nullopt);
  }
  if (!fullBox) {
    RunSimpleBox(title, boxText, program_, boxShown);
    return UserChoice::Close;
  }
  return RunErrorBox(title, boxText, report, actions.get(), program_, boxShown);
}

}  // namespace tarnwell
