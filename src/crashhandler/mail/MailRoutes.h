#pragma once

#include <filesystem>
#include <memory>
#include <vector>

#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// The routes a bug report mail tries, in order: SMTP with the crash mail
// configuration, the user's mail program (its attachments kept in the
// per-user folder), then a mailto: link.
std::vector<std::unique_ptr<MailRoute>> MailRoutes(const MailSettings& mail,
                                                   const std::filesystem::path& perUserFolder);

}  // namespace tarnwell
