/*
 * Runs the assistant, then saves the bug report to a chosen file or mails it. Save and Mail both
 * pass the assistant's output to TakeOutput, which merges it into context_.report and keeps the
 * contact address and screenshot as members. Mail then builds its message from those members, so
 * TakeOutput has to come first. A cancelled assistant returns before anything is changed.
 */
#include "crashhandler/ReportActions.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include <fstream>
#include <sstream>

#include "crash/BugReportFile.h"
#include "crash/CrashSettings.h"
#include "crashhandler/Assistant.h"
#include "crashhandler/AssistantForm.h"
#include "crashhandler/AssistantOutput.h"
#include "crashhandler/SendProgressBox.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

// The search resumes behind the inserted value, so a placeholder inside the value stays as text.
// With pattern "a %x% b" and value "%x%", the match at 2 is replaced and the search goes on at 5,
// which ends the loop; searching from 2 again would never finish.
std::string Expand(std::string_view pattern, std::string_view placeholder, const std::string& value) {
  std::string text(pattern);
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

}  // namespace

// The parameter has been moved from by the time memory_ is built, so the folder is read from the
// member; context_ must be initialized before memory_.
ReportActions::ReportActions(ReportContext context)
    : context_(std::move(context)), memory_(context_.perUserFolder) {}

// The first image that is not null stays; a null one leaves the place open for a later call.
void ReportActions::SetScreenshotIfNone(const QImage& image) {
  if (context_.screenshot.isNull()) context_.screenshot = image;
}

void ReportActions::TakeOutput(const AssistantOutput& output) {
  const std::string updated = WithAssistantOutput(context_.report, output);
  // The old text is handed over with the new one, so context_.report may be replaced only after
  // this call. Unchanged text leaves the file alone.
  if (context_.reportFile && updated != context_.report) {
    UpdateBugReport(*context_.reportFile, context_.report, updated);
  }
  context_.report = updated;
  contactEmail_ = output.contactEmail;
  // Assigned on each run, so a screenshot from an earlier assistant run is dropped when this one
  // attaches none.
  screenshotPng_ = output.attachScreenshot ? output.screenshotPng : std::vector<unsigned char>{};
}

bool ReportActions::Save(QWidget* parent) {
  // The null image means that no screenshot is offered: a saved report is text.
  const auto output = RunAssistant(cs::SaveAssis, memory_, QImage(), parent);
  if (!output) return false;
  // Comes before the file dialog, so what the user entered stays in the report even when that
  // dialog is cancelled.
  TakeOutput(*output);
  const QString file = QFileDialog::getSaveFileName(parent, ToQString(cs::SaveBtnTxt), ToQString(cs::BugRepFile));
  if (file.isEmpty()) return false;
  QFile out(file);
  // QFile buffers what is written, so a full disk may show only at flush(); its result counts as
  // much as that of write().
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(QByteArray::fromStdString(context_.report + "\n")) < 0 || !out.flush()) {
    QMessageBox::warning(parent, QString::fromStdString(context_.appName),
                         QStringLiteral("The bug report could not be saved to %1: %2").arg(file, out.errorString()));
    return false;
  }
  return true;
}

// Returns the text to attach: the whole bug report file, with the current report added unless it
// is there already. For a file of two other reports the attachment holds three. Without a file, or
// with one that cannot be read, text stays empty and the current report goes alone.
std::string ReportActions::BugReportFileText() const {
  std::string text;
  if (context_.reportFile) {
    std::ifstream in(*context_.reportFile, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
  }
  for (const std::string& report : SplitBugReports(text)) {
    if (SameReport(report, context_.report)) return text;
  }
  return text + context_.report + "\n\n";
}

bool ReportActions::Mail(QWidget* parent) {
  const auto output = RunAssistant(cs::SendAssis, memory_, context_.screenshot, parent);
  if (!output) return false;
  TakeOutput(*output);

  SendProgressBox progress(parent);
  const bool sent = progress.Run([this](const StageReport& report) {
    report(SendStage::PreparingAttachments);
    MailMessage message;
    message.from = contactEmail_.value_or("");
    message.to = context_.recipient;
    message.subject = Expand(cs::MailSubj, "%appname%", context_.appName);
    message.body = Expand(cs::MailBody, "%bugReport%", context_.report);
    // The attachment below is added without a check at run time, so the build stops if either
    // setting is turned off.
    static_assert(cs::AttachBugRep && cs::AttachBugRepFile, "the whole bug report file is attached");
    message.attachments.push_back({std::string(cs::BugRepSendAs), "text/plain", BugReportFileText()});
    if (!screenshotPng_.empty()) {
      message.attachments.push_back(
          {std::string(cs::ScrShotSendAs), "image/png", std::string(screenshotPng_.begin(), screenshotPng_.end())});
    }
    return SendThroughRoutes(message, context_.makeRoutes(), report);
  });
  if (!sent) {
    QMessageBox::warning(parent, QString::fromStdString(context_.appName), ToQString(cs::SendFailMsg));
  }
  return sent;
}

}  // namespace tarnwell
