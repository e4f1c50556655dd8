#include "crashhandler/desktop/ReportActions.h"

#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

#include "crash/common/CrashSettings.h"
#include "crashhandler/desktop/Assistant.h"
#include "crashhandler/desktop/AssistantForm.h"
#include "crashhandler/desktop/SendProgressBox.h"
#include "crashhandler/mail/AssistantOutput.h"
#include "crashhandler/mail/BugReportMail.h"

namespace tarnwell {

namespace cs = crashsettings;

ReportActions::ReportActions(ReportContext context)
    : context_(std::move(context)), memory_(context_.perUserFolder) {}

void ReportActions::SetScreenshotIfNone(const QImage& image) {
  if (context_.screenshot.isNull()) context_.screenshot = image;
}

void ReportActions::TakeOutput(const AssistantOutput& output) {
  context_.report = ApplyAssistantOutput(context_.report, context_.reportFile, output);
  contactEmail_ = output.contactEmail;
  screenshotPng_ = output.attachScreenshot ? output.screenshotPng : std::vector<unsigned char>{};
}

bool ReportActions::Save(QWidget* parent) {
  const auto output = RunAssistant(cs::SaveAssis, memory_, QImage(), parent);
  if (!output) return false;
  TakeOutput(*output);
  const QString file = QFileDialog::getSaveFileName(parent, ToQString(cs::SaveBtnTxt), ToQString(cs::BugRepFile));
  if (file.isEmpty()) return false;
  QFile out(file);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(QByteArray::fromStdString(context_.report + "\n")) < 0 || !out.flush()) {
    QMessageBox::warning(parent, QString::fromStdString(context_.appName),
                         QStringLiteral("The bug report could not be saved to %1: %2").arg(file, out.errorString()));
    return false;
  }
  return true;
}

std::string ReportActions::BugReportFileText() const {
  return tarnwell::BugReportFileText(context_.reportFile, context_.report);
}

bool ReportActions::Mail(QWidget* parent) {
  const auto output = RunAssistant(cs::SendAssis, memory_, context_.screenshot, parent);
  if (!output) return false;
  TakeOutput(*output);

  SendProgressBox progress(parent);
  const bool sent = progress.Run([this](const StageReport& report) {
    report(SendStage::PreparingAttachments);
    const MailMessage message = BugReportMail(context_.appName, context_.recipient, context_.report,
                                              context_.reportFile, contactEmail_.value_or(""), screenshotPng_);
    return SendThroughRoutes(message, context_.makeRoutes(), report);
  });
  if (!sent) {
    QMessageBox::warning(parent, QString::fromStdString(context_.appName), ToQString(cs::SendFailMsg));
  }
  return sent;
}

}  // namespace tarnwell
