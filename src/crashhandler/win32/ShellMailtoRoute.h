#pragma once

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// The third route: the "mailto:" link (MailtoLink: subject and the body's
// header lines) opened through the shell (ShellExecuteExW), which hands it
// to the user's mail program. Counts as failed after timeLimit.
class ShellMailtoRoute : public MailRoute {
 public:
  explicit ShellMailtoRoute(std::chrono::milliseconds timeLimit = kRouteTimeLimit) : timeLimit_(timeLimit) {}
  std::string_view Name() const override { return "mailto"; }
  bool Send(const MailMessage& message, const StageReport& report) override;

 private:
  std::chrono::milliseconds timeLimit_;
};

}  // namespace tarnwell
