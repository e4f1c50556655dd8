#pragma once

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crash/common/CrashRequest.h"
#include "crash/common/CrashSettings.h"

class QApplication;

namespace tarnwell {

class ReportSections;
class TerminalSession;
struct MailSettings;

// Handles one failure of the program: chooses the settings group by class,
// builds the report from the stopped program (with the wait box when that
// takes a while), saves it to the bug report file, shows the group's box and
// returns what the user chose. The box goes where the program's dialogs
// went: a window, or a prompt in the terminal. With neither, the box's text
// and the report file's path go to stderr.
class RequestHandler {
 public:
  // link: the socket to the program; a box closes by itself when the
  // program ends meanwhile (killed, or its other threads ended it).
  RequestHandler(pid_t program, int link, std::filesystem::path programPath, const ReportSections& sections,
                 std::vector<std::filesystem::path> reportFolders, std::filesystem::path perUserFolder);
  ~RequestHandler();
  RequestHandler(const RequestHandler&) = delete;
  RequestHandler& operator=(const RequestHandler&) = delete;

  // boxShown is called once the user can see the box (not when no box is shown).
  UserChoice Handle(const CrashRequest& request, const std::function<void()>& boxShown);

 private:
  std::string BuildReportWithWaitBox(const CrashRequest& request);
  std::string BuildReportHere(const CrashRequest& request);
  bool EnsureApplication();
  UserChoice AskInTerminal(TerminalSession& terminal, const crashsettings::FilterGroup& group, const std::string& title,
                           const std::string& boxText, const std::string& report,
                           const std::optional<std::filesystem::path>& file, MailSettings mail,
                           const std::function<void()>& boxShown);

  pid_t program_;
  int link_;
  std::filesystem::path programPath_;
  const ReportSections& sections_;
  std::vector<std::filesystem::path> reportFolders_;
  std::filesystem::path perUserFolder_;
  int argc_ = 1;
  std::string argv0_ = "tarnwell-crashhandler";
  char* argv_[2] = {argv0_.data(), nullptr};
  std::unique_ptr<QApplication> application_;
};

// True when boxes can be shown: a display for the chosen Qt platform.
bool DisplayAvailable();

}  // namespace tarnwell
