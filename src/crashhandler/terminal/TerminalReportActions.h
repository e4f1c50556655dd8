#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "crashhandler/actions/ReportContext.h"
#include "crashhandler/actions/ReportFlow.h"
#include "crashhandler/actions/ReportFrontEnd.h"

namespace tarnwell {

class TerminalSession;

// "Save Bug Report" and "Mail Bug Report" as prompts on a terminal, which
// must outlive it: the file path is typed (the default in the current
// folder), the stages are lines, and no screenshot is offered.
class TerminalReportActions : private ReportFrontEnd {
 public:
  TerminalReportActions(ReportContext context, TerminalSession& terminal);

  bool Save() { return flow_.Save(); }
  bool Mail() { return flow_.Mail(); }
  const std::string& Report() const noexcept { return flow_.Report(); }

 private:
  SaveChecks ChosenFileChecks() const override;
  std::optional<AssistantOutput> RunAssistant(const crashsettings::AssistantInfo& assistant,
                                              const ContactMemory& memory, bool withScreenshot) override;
  std::optional<std::filesystem::path> AskSaveFile(const std::string& appName) override;
  bool AskReplace(const std::filesystem::path& file) override;
  bool ShowSending(const std::function<bool(const StageReport&)>& send) override;
  void ShowFailure(const std::string& text) override;
  void ShowNotice(const std::string& text) override;

  TerminalSession& terminal_;
  ReportFlow flow_;
};

}  // namespace tarnwell
