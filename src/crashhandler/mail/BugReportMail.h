#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "crashhandler/mail/AssistantOutput.h"
#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// The report with the assistant's output added; the bug report file's copy,
// when reportFile holds one, is updated in place rather than added again.
std::string ApplyAssistantOutput(const std::string& report, const std::optional<std::filesystem::path>& reportFile,
                                 const AssistantOutput& output);

// The bug report file's text as it is attached: the whole file, with report
// added when the file does not hold it yet.
std::string BugReportFileText(const std::optional<std::filesystem::path>& reportFile, const std::string& report);

// The mail that carries a report: subject and body from the settings, from
// the contact's address, the bug report file attached, and the screenshot
// when there is one.
MailMessage BugReportMail(const std::string& appName, const std::string& recipient, const std::string& report,
                          const std::optional<std::filesystem::path>& reportFile, const std::string& from,
                          const std::vector<unsigned char>& screenshotPng);

// The text a sending stage is shown with.
std::string_view StageMessage(SendStage stage);

}  // namespace tarnwell
