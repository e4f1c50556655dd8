#pragma once

#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// The first route: our own SMTP client on libcurl, MIME with the body and the
// attachments. Encryption is required before anything else: STARTTLS
// (smtp_security "starttls") or TLS from the start ("tls"), with the
// server's certificate and name checked. A server that offers neither fails
// the route before the account or password is sent. Sending that takes
// longer than timeLimit in all fails.
class SmtpRoute : public MailRoute {
 public:
  explicit SmtpRoute(MailSettings settings, std::chrono::milliseconds timeLimit = kRouteTimeLimit)
      : settings_(std::move(settings)), timeLimit_(timeLimit) {}
  std::string_view Name() const override { return "SMTP"; }
  bool Send(const MailMessage& message, const StageReport& report) override;

 private:
  MailSettings settings_;
  std::chrono::milliseconds timeLimit_;
};

}  // namespace tarnwell
