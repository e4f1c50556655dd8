/*
 * Carries one failure from the request to the message box. Handle picks the filter group by the
 * failure's classes, has the report built and saved unless the group forbids it, then tells its
 * caller that the box is about to show and shows it. The program's threads are held only while the
 * report is built, not while it is saved or the box is open.
 */
#include "crashhandler/win32/RequestHandler.h"

#include <optional>
#include <string>
#include <utility>

#include "crash/common/BugReportFile.h"
#include "crash/common/ClassFilter.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/Placeholder.h"
#include "crashhandler/win32/ReportBuilder.h"
#include "crashhandler/win32/TargetProcess.h"
#include "platform/win32/WideText.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

// Empty names are dropped: "A,,B" gives A and B, and an empty string gives no names at all.
std::vector<std::string> SplitClassNames(const std::string& joined) {
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start <= joined.size()) {
    const std::size_t comma = std::min(joined.find(',', start), joined.size());
    if (comma > start) names.push_back(joined.substr(start, comma - start));
    start = comma + 1;
  }
  return names;
}

void ShowBox(const std::string& title, const std::string& text) {
  ::MessageBoxW(nullptr, WideFromText(SafeText(text)).c_str(), WideFromText(SafeText(title)).c_str(),
                MB_OK | MB_ICONERROR | MB_SETFOREGROUND | MB_TOPMOST);
}

}  // namespace

RequestHandler::RequestHandler(HANDLE program, std::filesystem::path programPath,
                               std::vector<std::filesystem::path> reportFolders)
    : program_(program), programPath_(std::move(programPath)), reportFolders_(std::move(reportFolders)) {}

UserChoice RequestHandler::Handle(const CrashRequest& request, const std::function<void()>& boxShown) {
  // A freeze has no exception class, so its group is chosen with an empty list.
  const auto& group = ChooseFilterGroup(request.kind == FailureKind::Freeze ? std::vector<std::string>{}
                                                                            : SplitClassNames(request.classNames));
  const std::string title = Expand(crashsettings::TitleBar, "%appname%", programPath_.stem().string());
  const std::string message =
      request.kind == FailureKind::Freeze ? std::string(crashsettings::FrozenMsg) : std::string(request.message);

  // Stays empty when the group wants no report; the box then shows the message alone.
  std::optional<SavedBugReport> saved;
  if (!group.NoBugRep) {
    std::string report;
    {
      // Declared before threads and so destroyed after it: the threads run again before the
      // symbols are released. The block ends both before the file is written.
      TargetProcess process(program_);
      // Without the pause the list is still wanted, only not held still.
      SuspendedThreads threads(process.Id());
      // Resuming early loses nothing from the list: the names and registers were taken in the
      // constructor. Stacks are then walked while the program runs, so their memory may change
      // underneath.
      if (group.NoSuspend || !crashsettings::PauseThreads) threads.ResumeNow();
      report = BuildReport(request, process, threads.Threads(), programPath_.string());
    }
    saved =
        SaveBugReport(reportFolders_, std::string(crashsettings::BugRepFile), report, crashsettings::BugRepFileSize);
  }
  std::string text = Expand(crashsettings::ExceptMsg, "%exceptMsg%", message);
  if (saved) text += "\n\nThe bug report was saved to:\n" + saved->file.string();
  // Must come before ShowBox, which does not return until the user closes the box.
  boxShown();
  ShowBox(title, text);
  // The full box with its choices comes later; until then the program ends.
  return UserChoice::Close;
}

}  // namespace tarnwell
