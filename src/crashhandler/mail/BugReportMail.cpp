/*
 * Turns a report into the mail that carries it and keeps the bug report file in step with the
 * report. ApplyAssistantOutput hands the changed text to the file and returns it; that returned
 * text is the one to build the mail from, because BugReportFileText compares it with the reports
 * in the file to decide whether it must be appended.
 */
#include "crashhandler/mail/BugReportMail.h"

#include <fstream>
#include <sstream>

#include "crash/common/BugReportFile.h"
#include "crash/common/CrashSettings.h"
#include "crash/common/Placeholder.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

}  // namespace

std::string ApplyAssistantOutput(const std::string& report, const std::optional<std::filesystem::path>& reportFile,
                                 const AssistantOutput& output) {
  std::string updated = WithAssistantOutput(report, output);
  // The old text is passed along with the new one because the file can hold several reports and
  // this one has to be found among them. Unchanged text leaves the file alone.
  if (reportFile && updated != report) UpdateBugReport(*reportFile, report, updated);
  return updated;
}

std::string BugReportFileText(const std::optional<std::filesystem::path>& reportFile, const std::string& report) {
  std::string text;
  if (reportFile) {
    std::ifstream in(*reportFile, std::ios::binary);
    std::ostringstream whole;
    whole << in.rdbuf();
    text = whole.str();
  }
  for (const std::string& earlier : SplitBugReports(text)) {
    if (SameReport(earlier, report)) return text;
  }
  // When text is empty, as after a failed open, this gives the report alone.
  return text + report + "\n\n";
}

MailMessage BugReportMail(const std::string& appName, const std::string& recipient, const std::string& report,
                          const std::optional<std::filesystem::path>& reportFile, const std::string& from,
                          const std::vector<unsigned char>& screenshotPng) {
  MailMessage message;
  message.from = from;
  message.to = recipient;
  message.subject = SafeText(Expand(cs::MailSubj, "%appname%", appName), Tabs::WrittenOut);
  message.body = SafeText(Expand(cs::MailBody, "%bugReport%", report));
  static_assert(cs::AttachBugRep && cs::AttachBugRepFile, "the whole bug report file is attached");
  // The report file must stay the first attachment: XdgEmailRoute names the front one in its body
  // text.
  message.attachments.push_back({std::string(cs::BugRepSendAs), "text/plain", BugReportFileText(reportFile, report)});
  if (!screenshotPng.empty()) {
    message.attachments.push_back(
        {std::string(cs::ScrShotSendAs), "image/png", std::string(screenshotPng.begin(), screenshotPng.end())});
  }
  return message;
}

std::string_view StageMessage(SendStage stage) {
  // Without a default label, compilers can warn when a new stage has no text here; a value outside
  // the enumeration gets an empty view.
  switch (stage) {
    case SendStage::PreparingAttachments: return cs::PrepAttMsg;
    case SendStage::Connecting: return cs::ConnMsg;
    case SendStage::Authenticating: return cs::AuthMsg;
    case SendStage::SendingMail: return cs::SendMailMsg;
    case SendStage::SendingAttachments: return cs::SendAttMsg;
    case SendStage::Finalizing: return cs::SendFinalMsg;
  }
  return {};
}

}  // namespace tarnwell
