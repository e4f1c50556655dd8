/*
 * Scans libproxy's answers in order and reduces the first usable one to an InternetProxyInfo,
 * working on the URL text alone.
 */
#include "platform/proxy/LibproxyAnswer.h"

#include <optional>
#include <string_view>
#include <utility>

#include "utils/AsciiText.h"

namespace tarnwell {
namespace {

// "host:port" of what follows "http://" in a proxy URL; nothing without a host.
std::optional<std::string> HttpProxyAddress(std::string_view rest) {
  // The cut comes first, so an @ or a colon in a path or query is not taken for part of the host.
  rest = rest.substr(0, rest.find_first_of("/?#"));
  // Credentials never leave this function.
  if (const auto at = rest.rfind('@'); at != std::string_view::npos) rest.remove_prefix(at + 1);
  if (rest.empty() || rest.front() == ':') return std::nullopt;
  const auto colon = rest.find(':');
  if (colon == std::string_view::npos) return std::string(rest) + ":80";
  // The colon is already there: "proxy:" becomes "proxy:80".
  if (colon + 1 == rest.size()) return std::string(rest) + "80";
  return std::string(rest);
}

}  // namespace

InternetProxyInfo ProxyInfoFromLibproxy(const std::vector<std::string>& answer) {
  for (const std::string_view entry : answer) {
    const auto schemeEnd = entry.find("://");
    if (schemeEnd == std::string_view::npos) continue;
    const std::string scheme = AsciiLowerCase(entry.substr(0, schemeEnd));
    if (scheme == "direct") return {};
    if (scheme != "http") continue;
    if (auto address = HttpProxyAddress(entry.substr(schemeEnd + 3))) {
      return {INTERNET_OPEN_TYPE_PROXY, std::move(*address)};
    }
  }
  return {};
}

}  // namespace tarnwell
