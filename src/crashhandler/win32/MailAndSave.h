#pragma once

#include <memory>
#include <optional>
#include <string>

#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/win32/BoxActions.h"
#include "crashhandler/win32/ScreenImage.h"
#include "crashhandler/win32/Win32ReportActions.h"

namespace tarnwell {

// The full box's Mail and Save on Windows: the screenshot of the program's
// windows and the crash mail configuration taken when the failure is known,
// a refused configuration told in the report's header, then Save and Mail
// of Win32ReportActions over the report as saved.
class MailAndSave : public BoxActions {
 public:
  explicit MailAndSave(const FailingProgram& program);

  std::string BeforeSave(std::string report) override;
  void Saved(const std::string& report, const std::optional<std::filesystem::path>& file) override;
  void Mail(HWND box) override;
  void Save(HWND box) override;
  const std::string& Report() const override;

 private:
  FailingProgram program_;
  ScreenImage screenshot_;
  MailSettings mail_;
  std::string report_;
  std::unique_ptr<Win32ReportActions> actions_;  // once the report is saved
};

// Makes the actions of each failure's box.
BoxActionsFactory MailAndSaveActions();

}  // namespace tarnwell
