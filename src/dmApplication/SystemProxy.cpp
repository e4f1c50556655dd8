// The system's Internet proxy setting, reduced to one HTTP host and port.

#include <cstdint>
#include <exception>
#include <limits>
#include <optional>

#include "dmApplication/TApplicationData.h"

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

void TApplicationData::GetSystemProxy(bool& found, std::string& host, std::int32_t& port) const {
  found = false;
  host.clear();
  port = 0;

  InternetProxyInfo info;
  bool queried = false;
  try {
    queried = seams_.Proxy.Query(info);
  } catch (const std::exception&) {
    // An unreadable setting counts as no proxy.
  }
  if (queried && info.dwAccessType == INTERNET_OPEN_TYPE_PROXY) {
    found = true;
    host = info.lpszProxy;
  }
  if (!found || host.empty()) return;

  // Case-sensitive on purpose: "https=" must not match, nor "HTTP=".
  const auto key = host.find("http=");
  if (key != std::string::npos) {
    host.erase(0, key + 5);
    const auto end = host.find(';');
    if (end != std::string::npos) host.erase(end);
  }
  const auto colon = host.find(':');
  if (colon != std::string::npos) {
    port = ParseInteger(host.substr(colon + 1)).value_or(0);
    host.erase(colon);
  }
}

void TApplicationData::ApplySystemProxy(HttpClient& client) const {
  bool found = false;
  std::string host;
  std::int32_t port = 0;
  GetSystemProxy(found, host, port);
  if (found && !host.empty()) {
    client.ProxyParams.ProxyServer = host;
    client.ProxyParams.ProxyPort = port;
  }
}

}  // namespace tarnwell
