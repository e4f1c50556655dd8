/*
 * Strips URL credentials, then escapes and shortens the text; stripping comes first, because a cut
 * could remove the @ by which credentials are recognised.
 */
#include "utils/MessageQuote.h"

#include <algorithm>
#include <cstdio>

namespace tarnwell {

namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// text without the "user:password@" part of each "scheme://" authority.
std::string WithoutCredentials(std::string_view text) {
  std::string out;
  for (;;) {
    const auto schemeEnd = text.find("://");
    if (schemeEnd == std::string_view::npos) break;
    const std::size_t start = schemeEnd + 3;
    const std::size_t end = std::min(text.find_first_of("/?# \t\r\n", start), text.size());
    const auto at = text.substr(start, end - start).rfind('@');
    out.append(text.substr(0, start));
    text.remove_prefix(at == std::string_view::npos ? start : start + at + 1);
  }
  out.append(text);
  return out;
}

}  // namespace

std::string QuoteForMessage(std::string_view text) {
  std::string out;
  for (const char c : WithoutCredentials(text)) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte) || byte >= 0x80) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
      out += escaped;
    } else {
      out += c;
    }
    // One escape adds four characters, so out never exceeds 204 here, however long the text; the
    // final cut keeps 197 and adds the dots.
    if (out.size() > kMessageQuoteLimit) break;
  }
  if (out.size() > kMessageQuoteLimit) out = out.substr(0, kMessageQuoteLimit - 3) + "...";
  return out;
}

}  // namespace tarnwell
