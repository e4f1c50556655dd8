#pragma once

#include <string>
#include <vector>

#include "platform/HttpClient.h"
#include "utils/Secret.h"

namespace tarnwell {

// One GET as plain data: what goes on the wire and where it connects.
struct HttpRequest {
  std::string url;            // handed to the transfer as it stands
  std::string proxy;          // "http://host:port", or empty for a direct connection
  std::string proxyUserName;  // empty: only the user's own sign-on is offered to the proxy
  Secret proxyPassword;
  std::vector<std::string> headers;  // header lines in wire order, without line ends
};

inline constexpr const char* kRequestAccept = "text/html, */*";
inline constexpr const char* kRequestAcceptEncoding = "identity";
inline constexpr const char* kRequestUserAgent = "Mozilla/3.0 (compatible; Indy Library)";

// Builds the GET of url through proxy. Throws EIdUnknownProtocol for a URL
// without an http or https scheme, EIdPortRequired for a proxy without a port,
// EIdTransferError for a URL that cannot be parsed, EIdSocketError (host not
// found) for a proxy server that is not a plain host name or address.
// Credentials in the URL are dropped; the proxy's come from proxy alone. With
// range.from above 0 the request also asks for the rest of the file (Range,
// and If-Range with a validator); a validator that is not one line of
// printable ASCII throws EIdTransferError.
HttpRequest BuildHttpRequest(const std::string& url, const HttpProxyParams& proxy, const HttpRange& range = {});

}  // namespace tarnwell
