#include "crashhandler/desktop/ReportActions.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QStandardPaths>

#include "crash/common/CrashSettings.h"
#include "crashhandler/desktop/Assistant.h"
#include "crashhandler/desktop/AssistantForm.h"
#include "crashhandler/desktop/ErrorBox.h"
#include "crashhandler/desktop/SendProgressBox.h"

namespace tarnwell {

namespace cs = crashsettings;

ReportActions::ReportActions(ReportContext context, QImage screenshot)
    : appName_(context.appName), screenshot_(std::move(screenshot)), flow_(std::move(context), *this) {}

void ReportActions::SetScreenshotIfNone(const QImage& image) {
  if (screenshot_.isNull()) screenshot_ = image;
}

bool ReportActions::Save(QWidget* parent) {
  parent_ = parent;
  return flow_.Save();
}

bool ReportActions::Mail(QWidget* parent) {
  parent_ = parent;
  return flow_.Mail();
}

ReportFrontEnd::SaveChecks ReportActions::ChosenFileChecks() const {
  // The file dialog picks files only, but nothing keeps it off the bug report file.
  return {.refuseBugReportFile = true};
}

std::optional<AssistantOutput> ReportActions::RunAssistant(const crashsettings::AssistantInfo& assistant,
                                                           const ContactMemory& memory, bool withScreenshot) {
  return tarnwell::RunAssistant(assistant, memory, withScreenshot ? screenshot_ : QImage(), parent_);
}

std::optional<std::filesystem::path> ReportActions::AskSaveFile(const std::string& appName) {
  // Named for the program and away from the current folder, which may be the
  // program's, where the bug report file itself lives.
  const QString proposed = QDir(ProposedSaveFolder())
                               .filePath(QString::fromStdString(appName) + QLatin1Char('-') + ToQString(cs::BugRepFile));
  const QString file = QFileDialog::getSaveFileName(parent_, ToQString(cs::SaveBtnTxt), proposed);
  if (file.isEmpty()) return std::nullopt;
  return std::filesystem::path(file.toStdString());
}

bool ReportActions::AskReplace(const std::filesystem::path&) {
  return true;  // the file dialog has asked already
}

bool ReportActions::ShowSending(const std::function<bool(const StageReport&)>& send) {
  SendProgressBox progress(parent_);
  return progress.Run(send);
}

void ReportActions::ShowFailure(const std::string& text) {
  QMessageBox box(parent_);
  PrepareFailureBox(box, QString::fromStdString(appName_), QString::fromStdString(text));
  box.exec();
}

void ReportActions::ShowNotice(const std::string&) {
  // The boxes closing say it: a saved file or a sent mail is not announced.
}

void ReportActions::ShowRefusal(const std::string& text) {
  QMessageBox::warning(parent_, QString::fromStdString(appName_), QString::fromStdString(text));
}

QString ProposedSaveFolder() {
  const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

}  // namespace tarnwell
