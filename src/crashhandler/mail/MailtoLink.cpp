/*
 * Turns a message into a mailto: link by reducing the body to its header lines, cutting it to the
 * limit and then percent-encoding it.
 */
#include "crashhandler/mail/MailtoLink.h"

namespace tarnwell {

std::string Shortened(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  // Steps back over UTF-8 continuation bytes: for 61 C3 A9 and limit 2, byte 2 is A9, so the cut
  // moves to 1 and C3 is not left alone.
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

namespace {

std::string PercentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

// The report's header lines, without the sections below them.
std::string HeaderOnly(const std::string& body) {
  const std::size_t sections = body.find("\n-- ");
  // The + 1 keeps the line break that ends the last header line.
  return sections == std::string::npos ? body : body.substr(0, sections + 1);
}

}  // namespace

std::string MailtoLink(const MailMessage& message) {
  // Shortening comes before encoding, so no %XX group is split and the limit counts unencoded
  // bytes.
  return "mailto:" + PercentEncoded(message.to) + "?subject=" + PercentEncoded(message.subject) +
         "&body=" + PercentEncoded(Shortened(HeaderOnly(message.body), kMailtoBodyLimit));
}

}  // namespace tarnwell
