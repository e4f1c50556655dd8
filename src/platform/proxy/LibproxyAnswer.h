#pragma once

#include <string>
#include <vector>

#include "platform/ProxySource.h"

namespace tarnwell {

// The proxy setting that libproxy's answer for one URL stands for. libproxy
// lists what to try in order; the first entry an HTTP client can use decides:
// "direct://" is a direct connection, "http://[user[:password]@]host[:port]"
// a fixed proxy with the list text "host:port" (credentials dropped, port 80
// when none is given). Other kinds (https://, socks://, ...) are passed over,
// and an answer without a usable entry means a direct connection.
InternetProxyInfo ProxyInfoFromLibproxy(const std::vector<std::string>& answer);

}  // namespace tarnwell
