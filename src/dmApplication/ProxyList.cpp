#include "dmApplication/ProxyList.h"

#include <limits>
#include <optional>

namespace tarnwell {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The platform's string-to-integer rule: leading blanks, an optional sign,
// decimal digits and nothing after them, within the signed 32-bit range.
std::optional<std::int32_t> ParseInteger(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  if (i == text.size()) return std::nullopt;
  std::int64_t value = 0;
  for (; i < text.size(); ++i) {
    if (!IsDigit(text[i])) return std::nullopt;
    value = value * 10 + (text[i] - '0');
    if (value > std::int64_t{std::numeric_limits<std::int32_t>::max()} + 1) return std::nullopt;
  }
  if (negative) value = -value;
  if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
    return std::nullopt;
  }
  return static_cast<std::int32_t>(value);
}

}  // namespace

ProxyAddress ReduceProxyList(std::string list) {
  ProxyAddress address;
  // Case-sensitive on purpose: "https=" must not match, nor "HTTP=".
  const auto key = list.find("http=");
  if (key != std::string::npos) {
    list.erase(0, key + 5);
    const auto end = list.find(';');
    if (end != std::string::npos) list.erase(end);
  }
  const auto colon = list.find(':');
  if (colon != std::string::npos) {
    address.port = ParseInteger(list.substr(colon + 1)).value_or(0);
    list.erase(colon);
  }
  address.host = std::move(list);
  return address;
}

}  // namespace tarnwell
