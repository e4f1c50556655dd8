#pragma once

#include <optional>
#include <string>

#include "platform/ProxySource.h"

namespace tarnwell {

// The user's automatic proxy configuration, as Windows' Internet settings hold
// it (WinHttpGetIEProxyConfigForCurrentUser): a configuration script's address,
// or automatic detection (WPAD through DHCP and DNS), evaluated for url with
// WinHttpGetProxyForUrl. The answer is the access kind and the proxy list
// text for the unchanged parse: the script's first proxy, or a direct
// connection when it says DIRECT. None when the settings name no automatic
// configuration, or when no script was found or it failed: then the manual
// setting stands, as the system's own clients do.
std::optional<InternetProxyInfo> AutomaticProxyFor(const std::string& url);

// The first entry of a proxy list as WinHTTP gives it ("a:1;b:2", or
// separated by blanks), trimmed.
std::string FirstProxyOfList(const std::string& list);

}  // namespace tarnwell
