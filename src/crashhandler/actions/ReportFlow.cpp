#include "crashhandler/actions/ReportFlow.h"

#include <vector>

#include "crash/common/CrashSettings.h"
#include "crashhandler/actions/ReportFrontEnd.h"
#include "crashhandler/actions/SavedCopy.h"
#include "crashhandler/mail/BugReportMail.h"
#include "utils/PathText.h"

namespace tarnwell {

namespace cs = crashsettings;

// memory_ reads the folder from context_, not from the moved-from parameter, and so relies on
// context_ being declared before it.
ReportFlow::ReportFlow(ReportContext context, ReportFrontEnd& frontEnd)
    : context_(std::move(context)), frontEnd_(frontEnd), memory_(context_.perUserFolder) {}

std::optional<std::filesystem::path> ReportFlow::ChooseFile() {
  const ReportFrontEnd::SaveChecks checks = frontEnd_.ChosenFileChecks();
  for (;;) {
    auto chosen = frontEnd_.AskSaveFile(context_.appName);
    if (!chosen) return std::nullopt;
    std::error_code error;
    if (checks.refuseBugReportFile && context_.reportFile &&
        std::filesystem::equivalent(*chosen, *context_.reportFile, error)) {
      frontEnd_.ShowRefusal("That is the bug report file itself, which holds the report already.");
      continue;
    }
    if (checks.refuseFolder && std::filesystem::is_directory(*chosen, error)) {
      frontEnd_.ShowRefusal(TextFromPath(*chosen) + " is a folder; please name a file.");
      continue;
    }
    if (std::filesystem::exists(*chosen, error) && !frontEnd_.AskReplace(*chosen)) continue;
    return chosen;
  }
}

bool ReportFlow::Save() {
  const auto output = frontEnd_.RunAssistant(cs::SaveAssis, memory_, false);
  if (!output) return false;
  context_.report = ApplyAssistantOutput(context_.report, context_.reportFile, *output);
  const auto file = ChooseFile();
  if (!file) return false;
  if (const auto failure = WriteSavedCopy(*file, context_.report + '\n')) {
    frontEnd_.ShowFailure("The bug report could not be saved to " + TextFromPath(*file) + ": " + *failure);
    return false;
  }
  frontEnd_.ShowNotice("The bug report was saved to " + TextFromPath(*file) + ".");
  return true;
}

bool ReportFlow::Mail() {
  const auto output = frontEnd_.RunAssistant(cs::SendAssis, memory_, true);
  if (!output) return false;
  context_.report = ApplyAssistantOutput(context_.report, context_.reportFile, *output);
  // The address is empty when the contact form was skipped.
  const std::string from = output->contactEmail.value_or("");
  const std::vector<unsigned char> screenshotPng =
      output->attachScreenshot ? output->screenshotPng : std::vector<unsigned char>{};

  // The lambda holds this function's locals by reference, so the front-end must be done with it
  // when ShowSending returns.
  const bool sent = frontEnd_.ShowSending([&](const StageReport& report) {
    report(SendStage::PreparingAttachments);
    const MailMessage message =
        BugReportMail(context_.appName, context_.recipient, context_.report, context_.reportFile, from, screenshotPng);
    return SendThroughRoutes(message, context_.makeRoutes(), report);
  });
  if (sent) {
    frontEnd_.ShowNotice("The bug report was handed on for sending.");
  } else {
    frontEnd_.ShowFailure(std::string(cs::SendFailMsg));
  }
  return sent;
}

}  // namespace tarnwell
