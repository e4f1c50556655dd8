#include "crashhandler/terminal/TerminalReportActions.h"

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/BugReportMail.h"
#include "crashhandler/terminal/TerminalAssistant.h"
#include "platform/terminal/TerminalDialogFactory.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

enum Replace { kReplace = 121, kKeep = 122 };

}  // namespace

TerminalReportActions::TerminalReportActions(ReportContext context, TerminalSession& terminal)
    : terminal_(terminal), flow_(std::move(context), *this) {}

ReportFrontEnd::SaveChecks TerminalReportActions::ChosenFileChecks() const {
  // A typed path is checked by nobody else.
  return {.refuseBugReportFile = true, .refuseFolder = true};
}

std::optional<AssistantOutput> TerminalReportActions::RunAssistant(const crashsettings::AssistantInfo& assistant,
                                                                   const ContactMemory& memory, bool) {
  // No screenshot: nothing of the program was on a display.
  return RunTerminalAssistant(assistant, memory, terminal_);
}

std::optional<std::filesystem::path> TerminalReportActions::AskSaveFile(const std::string& appName) {
  // Named for the program, so that it never means the bug report file itself
  // when the current folder is the program's.
  const std::filesystem::path fallback = appName + "-" + std::string(cs::BugRepFile);
  const auto typed = terminal_.AskLine(std::string(cs::SaveBtnTxt) + " to [" + fallback.string() + "]: ");
  if (!typed) return std::nullopt;
  return typed->empty() ? fallback : std::filesystem::path(*typed);
}

bool TerminalReportActions::AskReplace(const std::filesystem::path& file) {
  TaskDialogSettings s;
  s.Title = std::string(cs::SaveBtnTxt);
  s.Content = file.string() + " already exists. Replace it?";
  s.Modal = true;
  s.CommonButtons = {{"&Yes", "", kReplace, kReplace, false, false}, {"&No", "", kKeep, kKeep, true, true}};
  const auto dialog = TerminalDialogFactory(terminal_).CreateTaskDialog(std::move(s));
  dialog->Show();
  return dialog->ModalResult() == kReplace;
}

bool TerminalReportActions::ShowSending(const std::function<bool(const StageReport&)>& send) {
  terminal_.Write("\n" + std::string(cs::SendBoxTitle) + "\n");
  // A terminal has no box to keep drawn, so the routes run right here.
  std::optional<SendStage> shown;
  const StageReport report = [&](SendStage stage) {
    if (shown == stage) return;
    shown = stage;
    terminal_.Write(std::string(StageMessage(stage)) + "\n");
  };
  return send(report);
}

void TerminalReportActions::ShowFailure(const std::string& text) { terminal_.Write(text + "\n"); }

void TerminalReportActions::ShowNotice(const std::string& text) { terminal_.Write(text + "\n"); }

}  // namespace tarnwell
