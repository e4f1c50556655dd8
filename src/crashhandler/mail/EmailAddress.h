#pragma once

#include <string_view>

namespace tarnwell {

// Whether text is a plain mail address, local@domain: a dot-atom local part
// and a host name with at least one dot, no spaces, brackets or quotes.
// Deliberately narrower than RFC 5322: it becomes an SMTP envelope sender
// and a header value, where anything exotic only causes trouble.
bool IsEmailAddress(std::string_view text);

}  // namespace tarnwell
