#pragma once

#include <cstddef>
#include <string>

#include "crashhandler/mail/MailRoute.h"

namespace tarnwell {

// What mail programs reliably take from a link's body.
inline constexpr std::size_t kMailtoBodyLimit = 2000;

// The "mailto:" link of the last route: recipient, subject, and of the body
// (a report) only its header lines, cut to kMailtoBodyLimit bytes at a
// character boundary. A link ends on a command line, readable by others,
// and the sections hold the most of what the user may not want to hand on
// unseen.
std::string MailtoLink(const MailMessage& message);

// At most limit bytes of text, cut at a UTF-8 character boundary.
std::string Shortened(const std::string& text, std::size_t limit);

}  // namespace tarnwell
