/*
 * Hands a mail to one route after another and stops at the first success; with no routes the
 * result is false.
 */
#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

bool SendThroughRoutes(const MailMessage& message, const std::vector<std::unique_ptr<MailRoute>>& routes,
                       const StageReport& report) {
  for (const auto& route : routes) {
    if (route->Send(message, report)) return true;
  }
  return false;
}

}  // namespace tarnwell
