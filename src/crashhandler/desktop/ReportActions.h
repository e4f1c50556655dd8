#pragma once

#include <QImage>
#include <QString>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "crashhandler/actions/ReportContext.h"
#include "crashhandler/actions/ReportFlow.h"
#include "crashhandler/actions/ReportFrontEnd.h"

class QWidget;

namespace tarnwell {

// The Save and Send flows of the full box with the desktop's dialogs: the
// assistant's forms, a file dialog, the progress box and message boxes.
class ReportActions : private ReportFrontEnd {
 public:
  // screenshot: null when none was taken.
  ReportActions(ReportContext context, QImage screenshot);

  // Each dialog is modal over parent.
  bool Save(QWidget* parent);
  bool Mail(QWidget* parent);

  const std::string& Report() const noexcept { return flow_.Report(); }
  // Supplies the screenshot when none was taken at report time.
  void SetScreenshotIfNone(const QImage& image);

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
  QImage screenshot_;
  QWidget* parent_ = nullptr;
  ReportFlow flow_;
};

// Where Save proposes a file: the user's documents folder, else the home folder.
QString ProposedSaveFolder();

}  // namespace tarnwell
