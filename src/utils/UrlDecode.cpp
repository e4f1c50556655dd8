/*
 * Decodes URL text in one pass from left to right; the index skips the characters an escape used,
 * so decoded output is not decoded again.
 */
#include "utils/UrlDecode.h"

#include <cstddef>
#include <optional>
#include <string_view>

#include "utils/MessageQuote.h"

namespace tarnwell {
namespace {

std::optional<unsigned> HexDigit(char c) {
  if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<unsigned>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<unsigned>(c - 'A' + 10);
  return std::nullopt;
}

}  // namespace

std::string UrlDecode(const std::string& s) {
  std::string_view in(s);
  in = in.substr(0, in.find('\0'));

  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    const char c = in[i];
    if (c == '+') {
      out += ' ';
    } else if (c != '%') {
      out += c;
    } else if (i + 1 < in.size() && in[i + 1] == '%') {
      out += '%';
      ++i;
    } else if (i + 2 >= in.size()) {
      throw EWebBrokerException("Error decoding URL style (%XX) encoded string at position " + std::to_string(i + 1));
    } else {
      const auto high = HexDigit(in[i + 1]);
      const auto low = HexDigit(in[i + 2]);
      if (!high || !low) {
        throw EConvertError("Invalid URL encoded character (" + QuoteForMessage(in.substr(i, 3)) + ") at position " +
                            std::to_string(i + 1));
      }
      // "%4a" gives 4 * 16 + 10 = 74, the byte for "J".
      out += static_cast<char>(*high * 16 + *low);
      i += 2;
    }
  }
  return out;
}

}  // namespace tarnwell
