#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

class TerminalSession;

// What the terminal's Save and Mail work on: the report as it stands, where
// the bug report file keeps it, and where the mail goes.
struct TerminalReportContext {
  std::string appName;
  std::string report;
  std::optional<std::filesystem::path> reportFile;  // where the report was saved, if it was
  std::filesystem::path perUserFolder;              // remembered contact
  std::string recipient;
  // The mail routes in order; made when a mail is sent.
  std::function<std::vector<std::unique_ptr<MailRoute>>()> makeRoutes;
};

// "Save Bug Report" and "Mail Bug Report" as prompts on a terminal, which
// must outlive it.
class TerminalReportActions {
 public:
  TerminalReportActions(TerminalReportContext context, TerminalSession& terminal);

  // Save assistant, the updated report saved in place, then a file path
  // asked for (the default in the current folder) and the report written
  // there. False when cancelled or failed.
  bool Save();
  // Send assistant, the updated report saved in place, then the routes in
  // order, each stage as a line; every route failing says so. False when
  // cancelled or failed.
  bool Mail();

  const std::string& Report() const noexcept { return context_.report; }

 private:
  std::optional<std::filesystem::path> AskSavePath();

  TerminalReportContext context_;
  TerminalSession& terminal_;
  ContactMemory memory_;
};

}  // namespace tarnwell
