#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

// The system's proxy list text ("host:port", or per scheme
// "ftp=host:port;http=host:port;...") reduced to the HTTP proxy's host and
// port. The port is 0 when it is missing or no integer in the signed 32-bit
// range (leading blanks and a sign allowed).
struct ProxyAddress {
  std::string host;
  std::int32_t port = 0;
};
ProxyAddress ReduceProxyList(std::string list);

}  // namespace tarnwell
