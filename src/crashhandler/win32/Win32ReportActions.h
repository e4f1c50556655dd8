#pragma once

#include <windows.h>

#include <filesystem>
#include <optional>
#include <string>

#include "crashhandler/actions/ReportContext.h"
#include "crashhandler/actions/ReportFlow.h"
#include "crashhandler/actions/ReportFrontEnd.h"
#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/win32/ScreenImage.h"

namespace tarnwell {

// What "Save Bug Report" and "Mail Bug Report" of the box run on Windows:
// the assistant's forms, the system's save dialog, the sending progress and
// message boxes, each modal over the box. The one hook of the box.
class Win32ReportActions : private ReportFrontEnd {
 public:
  // screenshot: empty when none was taken at the failure.
  Win32ReportActions(ReportContext context, ScreenImage screenshot);

  // owner: the box; its own screen area becomes the screenshot when the
  // program showed no window at the failure. False when cancelled or failed.
  bool Save(HWND owner);
  bool Mail(HWND owner);

  const std::string& Report() const noexcept { return flow_.Report(); }

 private:
  SaveChecks ChosenFileChecks() const override;
  std::optional<AssistantOutput> RunAssistant(const crashsettings::AssistantInfo& assistant,
                                              const ContactMemory& memory, bool withScreenshot) override;
  std::optional<std::filesystem::path> AskSaveFile(const std::string& appName) override;
  bool AskReplace(const std::filesystem::path& file) override;
  bool ShowSending(const std::function<bool(const StageReport&)>& send) override;
  void ShowFailure(const std::string& text) override;
  void ShowNotice(const std::string& text) override;
  void ShowRefusal(const std::string& text) override;

  std::string appName_;
  ScreenImage screenshot_;
  HWND owner_ = nullptr;
  ReportFlow flow_;
};

// The context of Save and Mail: the report as saved (file: where, if it
// was), the per-user folder (remembered contact, mail attachments) and the
// routes of the crash mail configuration as it read when the box opened.
ReportContext Win32ReportContext(std::string appName, std::string report, std::optional<std::filesystem::path> file,
                                 std::filesystem::path perUserFolder, MailSettings mail);

// Where Save proposes a file: the user's Documents folder, else the profile folder.
std::filesystem::path ProposedSaveFolder();

}  // namespace tarnwell
