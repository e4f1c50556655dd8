#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace tarnwell {

struct MailAttachment {
  std::string name;  // as the recipient sees it
  std::string type;  // MIME type
  std::string bytes;
};

struct MailMessage {
  std::string from;  // the contact's address; may be empty
  std::string to;
  std::string subject;
  std::string body;
  std::vector<MailAttachment> attachments;
};

// The steps of sending, in the order the progress box shows them.
enum class SendStage { PreparingAttachments, Connecting, Authenticating, SendingMail, SendingAttachments, Finalizing };
using StageReport = std::function<void(SendStage)>;

// How long one route may take before it counts as failed and the next one
// runs: a server or a tool that stops answering must not hold the box.
inline constexpr std::chrono::milliseconds kRouteTimeLimit = std::chrono::minutes(2);

// One way of getting a mail to the vendor. Send blocks; it runs on the
// sending thread and reports its stages from there.
class MailRoute {
 public:
  virtual ~MailRoute() = default;
  virtual std::string_view Name() const = 0;
  // True when the mail was handed on; failures are written to stderr.
  virtual bool Send(const MailMessage& message, const StageReport& report) = 0;
};

// Tries the routes in order until one succeeds; false when every one failed.
bool SendThroughRoutes(const MailMessage& message, const std::vector<std::unique_ptr<MailRoute>>& routes,
                       const StageReport& report);

}  // namespace tarnwell
