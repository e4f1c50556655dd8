#include "platform/http/EnvironmentProxySource.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string_view>

#include "utils/AsciiText.h"

namespace tarnwell {
namespace {

// "host:port" of a proxy URL or of a bare "host[:port]"; empty without a host.
std::string ProxyAddress(std::string_view value) {
  value = TrimBlanks(value);
  std::string defaultPort = "80";
  if (const auto schemeEnd = value.find("://"); schemeEnd != std::string_view::npos) {
    if (AsciiLowerCase(value.substr(0, schemeEnd)) == "https") defaultPort = "443";
    value.remove_prefix(schemeEnd + 3);
  }
  value = value.substr(0, value.find_first_of("/?#"));
  // Credentials never leave this function.
  if (const auto at = value.rfind('@'); at != std::string_view::npos) value.remove_prefix(at + 1);
  if (value.empty() || value.front() == ':') return {};
  const auto colon = value.find(':');
  if (colon == std::string_view::npos) return std::string(value) + ":" + defaultPort;
  if (colon + 1 == value.size()) return std::string(value) + defaultPort;
  return std::string(value);
}

}  // namespace

EnvironmentProxySource::EnvironmentProxySource()
    : lookup_([](const std::string& name) -> std::optional<std::string> {
        // Read once per query on the GUI thread; nothing sets the environment meanwhile.
        const char* value = std::getenv(name.c_str());  // NOLINT(concurrency-mt-unsafe)
        if (!value) return std::nullopt;
        return std::string(value);
      }) {}

EnvironmentProxySource::EnvironmentProxySource(Lookup lookup) : lookup_(std::move(lookup)) {}

bool EnvironmentProxySource::Query(InternetProxyInfo& info) const {
  info = InternetProxyInfo{};
  for (const char* name : {"http_proxy", "HTTP_PROXY"}) {
    const auto value = lookup_(name);
    if (!value || TrimBlanks(*value).empty()) continue;
    const std::string address = ProxyAddress(*value);
    if (!address.empty()) {
      info.dwAccessType = INTERNET_OPEN_TYPE_PROXY;
      info.lpszProxy = address;
    }
    break;
  }
  return true;
}

}  // namespace tarnwell
