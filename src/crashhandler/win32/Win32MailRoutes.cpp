/*
 * Builds the list of ways to send a mail, in a fixed order: SMTP, MAPI, then a mailto link.
 */
#include "crash/common/CrashSettings.h"
#include "crashhandler/mail/MailRoutes.h"
#include "crashhandler/mail/SmtpRoute.h"
#include "crashhandler/win32/MapiRoute.h"
#include "crashhandler/win32/ShellMailtoRoute.h"

namespace tarnwell {

std::vector<std::unique_ptr<MailRoute>> MailRoutes(const MailSettings& mail,
                                                   const std::filesystem::path& perUserFolder) {
  // Turning one of these constants off stops the build here, so the list below cannot silently
  // disagree with the settings.
  static_assert(crashsettings::MailAsSmtpClient && crashsettings::MailViaMapi && crashsettings::MailViaMailto,
                "three routes, in this order");
  std::vector<std::unique_ptr<MailRoute>> routes;
  routes.push_back(std::make_unique<SmtpRoute>(mail));
  routes.push_back(std::make_unique<MapiRoute>(perUserFolder / "mail attachments"));
  routes.push_back(std::make_unique<ShellMailtoRoute>());
  return routes;
}

}  // namespace tarnwell
