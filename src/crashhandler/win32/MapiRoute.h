#pragma once

#include <filesystem>

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// The second route: the user's mail program through Simple MAPI
// (MAPISendMailW of the system's mapi32.dll), with the mail's subject, its
// whole body (no command line is involved) and the attachments, which are
// written into attachmentFolder first (replacing the previous send's, the
// user's alone), because the mail program reads them as files. The mail
// program shows the mail for the user to send. A call still open after
// timeLimit counts as failed.
class MapiRoute : public MailRoute {
 public:
  explicit MapiRoute(std::filesystem::path attachmentFolder, std::chrono::milliseconds timeLimit = kRouteTimeLimit)
      : folder_(std::move(attachmentFolder)), timeLimit_(timeLimit) {}
  std::string_view Name() const override { return "MAPI"; }
  bool Send(const MailMessage& message, const StageReport& report) override;

 private:
  std::filesystem::path folder_;
  std::chrono::milliseconds timeLimit_;
};

}  // namespace tarnwell
