#include "crashhandler/terminal/TerminalReportActions.h"

#include <cerrno>
#include <cstring>
#include <fstream>

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/BugReportMail.h"
#include "crashhandler/terminal/TerminalAssistant.h"
#include "platform/terminal/TerminalDialogFactory.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

namespace {

namespace cs = crashsettings;

enum Replace { kReplace = 121, kKeep = 122 };

bool AskReplace(TerminalSession& terminal, const std::filesystem::path& file) {
  TaskDialogSettings s;
  s.Title = std::string(cs::SaveBtnTxt);
  s.Content = file.string() + " already exists. Replace it?";
  s.Modal = true;
  s.CommonButtons = {{"&Yes", "", kReplace, kReplace, false, false}, {"&No", "", kKeep, kKeep, true, true}};
  const auto dialog = TerminalDialogFactory(terminal).CreateTaskDialog(std::move(s));
  dialog->Show();
  return dialog->ModalResult() == kReplace;
}

}  // namespace

TerminalReportActions::TerminalReportActions(TerminalReportContext context, TerminalSession& terminal)
    : context_(std::move(context)), terminal_(terminal), memory_(context_.perUserFolder) {}

std::optional<std::filesystem::path> TerminalReportActions::AskSavePath() {
  // Named for the program, so that it never means the bug report file itself
  // when the current folder is the program's.
  const std::filesystem::path fallback = context_.appName + "-" + std::string(cs::BugRepFile);
  for (;;) {
    const auto typed = terminal_.AskLine(std::string(cs::SaveBtnTxt) + " to [" + fallback.string() + "]: ");
    if (!typed) return std::nullopt;
    const std::filesystem::path chosen = typed->empty() ? fallback : std::filesystem::path(*typed);
    std::error_code error;
    if (context_.reportFile && std::filesystem::equivalent(chosen, *context_.reportFile, error)) {
      // Writing one report over it would drop every other report it keeps.
      terminal_.Write("That is the bug report file itself, which holds the report already.\n");
      continue;
    }
    if (std::filesystem::is_directory(chosen, error)) {
      terminal_.Write(chosen.string() + " is a folder; please name a file.\n");
      continue;
    }
    if (std::filesystem::exists(chosen, error) && !AskReplace(terminal_, chosen)) continue;
    return chosen;
  }
}

bool TerminalReportActions::Save() {
  const auto output = RunTerminalAssistant(cs::SaveAssis, memory_, terminal_);
  if (!output) return false;
  context_.report = ApplyAssistantOutput(context_.report, context_.reportFile, *output);
  const auto file = AskSavePath();
  if (!file) return false;
  std::ofstream out(*file, std::ios::binary | std::ios::trunc);
  if (out) out << context_.report << '\n';
  if (out) out.flush();
  if (!out) {
    terminal_.Write("The bug report could not be saved to " + file->string() + ": " + std::strerror(errno) + "\n");
    return false;
  }
  terminal_.Write("The bug report was saved to " + file->string() + ".\n");
  return true;
}

bool TerminalReportActions::Mail() {
  const auto output = RunTerminalAssistant(cs::SendAssis, memory_, terminal_);
  if (!output) return false;
  context_.report = ApplyAssistantOutput(context_.report, context_.reportFile, *output);

  terminal_.Write("\n" + std::string(cs::SendBoxTitle) + "\n");
  // A terminal has no box to keep drawn, so the routes run right here.
  std::optional<SendStage> shown;
  const StageReport report = [&](SendStage stage) {
    if (shown == stage) return;
    shown = stage;
    terminal_.Write(std::string(StageMessage(stage)) + "\n");
  };
  report(SendStage::PreparingAttachments);
  // No screenshot: nothing of the program was on a display.
  const MailMessage message = BugReportMail(context_.appName, context_.recipient, context_.report, context_.reportFile,
                                            output->contactEmail.value_or(""), {});
  const bool sent = SendThroughRoutes(message, context_.makeRoutes(), report);
  terminal_.Write(sent ? "The bug report was handed on for sending.\n" : std::string(cs::SendFailMsg) + "\n");
  return sent;
}

}  // namespace tarnwell
