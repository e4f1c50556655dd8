#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// What "Save Bug Report" and "Mail Bug Report" work on: the report as it
// stands, where the bug report file keeps it, and where the mail goes.
struct ReportContext {
  std::string appName;
  std::string report;
  std::optional<std::filesystem::path> reportFile;  // where the report was saved, if it was
  std::filesystem::path perUserFolder;              // remembered contact
  std::string recipient;
  // The mail routes in order; made when a mail is sent.
  std::function<std::vector<std::unique_ptr<MailRoute>>()> makeRoutes;
};

}  // namespace tarnwell
