#pragma once

#include <filesystem>

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// The second route: the user's mail program through xdg-email, with the
// subject and the attachments, which are written into attachmentFolder first
// (replacing the previous send's, owner only), because the mail program reads
// them after xdg-email has returned. With attachments, the body only names
// the first: the command line is readable by every local user. A tool still
// running after timeLimit is killed and the route fails.
class XdgEmailRoute : public MailRoute {
 public:
  explicit XdgEmailRoute(std::filesystem::path attachmentFolder,
                         std::chrono::milliseconds timeLimit = kRouteTimeLimit)
      : folder_(std::move(attachmentFolder)), timeLimit_(timeLimit) {}
  std::string_view Name() const override { return "xdg-email"; }
  bool Send(const MailMessage& message, const StageReport& report) override;

 private:
  std::filesystem::path folder_;
  std::chrono::milliseconds timeLimit_;
};

// The third route: a "mailto:" link opened with xdg-open, subject and the
// body's header lines only (MailtoLink); killed like xdg-email after
// timeLimit.
class MailtoRoute : public MailRoute {
 public:
  explicit MailtoRoute(std::chrono::milliseconds timeLimit = kRouteTimeLimit) : timeLimit_(timeLimit) {}
  std::string_view Name() const override { return "mailto"; }
  bool Send(const MailMessage& message, const StageReport& report) override;

 private:
  std::chrono::milliseconds timeLimit_;
};

// What one command-line argument may hold, with room to spare (Linux: 128 KiB).
inline constexpr std::size_t kArgumentBodyLimit = 100000;

}  // namespace tarnwell
