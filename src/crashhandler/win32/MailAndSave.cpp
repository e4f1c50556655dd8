#include "crashhandler/win32/MailAndSave.h"

#include <utility>

#include "crash/common/ReportLayout.h"

namespace tarnwell {

MailAndSave::MailAndSave(const FailingProgram& program)
    : program_(program),
      // The program's windows as they are at the failure, from the screen:
      // its threads may be stuck or about to be suspended.
      screenshot_(CaptureProcessWindows(::GetProcessId(program.process))),
      // Read before the report, so that a refused file is told in it.
      mail_(LoadMailSettings(MailConfigPath())) {}

std::string MailAndSave::BeforeSave(std::string report) {
  if (mail_.refusal.empty()) return report;
  return reportlayout::WithHeaderItem(report, reportlayout::kMailConfiguration, "refused: " + mail_.refusal);
}

void MailAndSave::Saved(const std::string& report, const std::optional<std::filesystem::path>& file) {
  report_ = report;
  actions_ = std::make_unique<Win32ReportActions>(
      Win32ReportContext(program_.appName, report, file, program_.perUserFolder, std::move(mail_)),
      std::move(screenshot_));
}

void MailAndSave::Mail(HWND box) {
  if (actions_) actions_->Mail(box);
}

void MailAndSave::Save(HWND box) {
  if (actions_) actions_->Save(box);
}

const std::string& MailAndSave::Report() const { return actions_ ? actions_->Report() : report_; }

BoxActionsFactory MailAndSaveActions() {
  return [](const FailingProgram& program) { return std::make_unique<MailAndSave>(program); };
}

}  // namespace tarnwell
