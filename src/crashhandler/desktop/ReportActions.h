#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/mail/MailRoute.h"

class QWidget;

namespace tarnwell {

// What "Save Bug Report" and "Mail Bug Report" work on: the report as it
// stands, where the bug report file keeps it, the screenshot, and where the
// mail goes.
struct ReportContext {
  std::string appName;
  std::string report;
  std::optional<std::filesystem::path> reportFile;  // where the report was saved, if it was
  QImage screenshot;                                // null: none was taken
  std::filesystem::path perUserFolder;              // remembered contact, mail attachments
  std::string recipient;
  // The mail routes in order; made when a mail is sent.
  std::function<std::vector<std::unique_ptr<MailRoute>>()> makeRoutes;
};

// The Save and Send flows of the full box.
class ReportActions {
 public:
  explicit ReportActions(ReportContext context);

  // Save assistant, the updated report saved in place, a file dialog, the
  // report written to the chosen file. False when cancelled or failed.
  bool Save(QWidget* parent);
  // Send assistant, the updated report saved in place, then the routes in
  // order behind the progress box; every route failing shows the failure
  // message. False when cancelled or failed.
  bool Mail(QWidget* parent);

  const std::string& Report() const noexcept { return context_.report; }
  // Supplies the screenshot when none was taken at report time.
  void SetScreenshotIfNone(const QImage& image);

  // The bug report file's text for the attachment, holding the current report.
  std::string BugReportFileText() const;

 private:
  void TakeOutput(const struct AssistantOutput& output);

  ReportContext context_;
  ContactMemory memory_;
  std::optional<std::string> contactEmail_;
  std::vector<unsigned char> screenshotPng_;
};

}  // namespace tarnwell
