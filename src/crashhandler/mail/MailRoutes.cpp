/*
 * Builds the list that SendThroughRoutes works through from front to back, so the order of the
 * push_back calls is the order of preference.
 */
#include "crashhandler/mail/MailRoutes.h"

#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/DesktopMailRoutes.h"
#include "crashhandler/mail/SmtpRoute.h"

namespace tarnwell {

std::vector<std::unique_ptr<MailRoute>> MailRoutes(const MailSettings& mail,
                                                   const std::filesystem::path& perUserFolder) {
  static_assert(crashsettings::MailAsSmtpClient && crashsettings::MailViaMapi && crashsettings::MailViaMailto,
                "three routes, in this order");
  std::vector<std::unique_ptr<MailRoute>> routes;
  routes.push_back(std::make_unique<SmtpRoute>(mail));
  routes.push_back(std::make_unique<XdgEmailRoute>(perUserFolder / "mail attachments"));
  // Last because it carries least: its link has no attachments and only the body's header lines,
  // shortened.
  routes.push_back(std::make_unique<MailtoRoute>());
  return routes;
}

}  // namespace tarnwell
