#include "platform/http/HttpRequest.h"

#include <algorithm>
#include <cctype>

#include "platform/http/CurlHandles.h"
#include "platform/http/HttpErrors.h"
#include "utils/AsciiText.h"

namespace tarnwell {
namespace {

// The scheme before "://", lower-cased; empty when the URL has none.
std::string SchemeOf(const std::string& url) {
  const auto end = url.find("://");
  if (end == std::string::npos || end == 0) return {};
  const std::string scheme = url.substr(0, end);
  const bool valid = std::isalpha(static_cast<unsigned char>(scheme.front())) &&
                     std::all_of(scheme.begin(), scheme.end(),
                                 [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
  return valid ? AsciiLowerCase(scheme) : std::string{};
}

std::string UrlPart(CURLU* parsed, CURLUPart part) {
  char* raw = nullptr;
  if (curl_url_get(parsed, part, &raw, 0) != CURLUE_OK) return {};
  const CurlString owned(raw);
  return owned ? std::string(owned.get()) : std::string{};
}

}  // namespace

HttpRequest BuildHttpRequest(const std::string& url, const HttpProxyParams& proxy, const HttpRange& range) {
  const std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https") throw EIdUnknownProtocol("Unknown Protocol");
  if (!proxy.ProxyServer.empty() && proxy.ProxyPort == 0) throw EIdPortRequired("");

  const CurlUrl parsed(curl_url());
  if (!parsed) throw EIdTransferError("Out of memory while parsing a URL");
  const CURLUcode code = curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_PATH_AS_IS);
  if (code != CURLUE_OK) {
    throw EIdTransferError("Invalid URL (libcurl URL error " + std::to_string(static_cast<int>(code)) + ": " +
                           curl_url_strerror(code) + ")");
  }

  HttpRequest request;
  request.url = url;
  // Credentials in the URL would make the transfer send an Authorization header.
  if (!UrlPart(parsed.get(), CURLUPART_USER).empty() || !UrlPart(parsed.get(), CURLUPART_PASSWORD).empty()) {
    curl_url_set(parsed.get(), CURLUPART_USER, nullptr, 0);
    curl_url_set(parsed.get(), CURLUPART_PASSWORD, nullptr, 0);
    request.url = UrlPart(parsed.get(), CURLUPART_URL);
  }

  std::string host = UrlPart(parsed.get(), CURLUPART_HOST);
  const std::string port = UrlPart(parsed.get(), CURLUPART_PORT);
  const std::string defaultPort = scheme == "https" ? "443" : "80";
  if (!port.empty() && port != defaultPort) host += ":" + port;

  if (!proxy.ProxyServer.empty()) {
    // Only a plain host name or address: anything else (credentials, a
    // scheme, a path) would change what libcurl sends to the proxy.
    const bool plainHost = std::all_of(proxy.ProxyServer.begin(), proxy.ProxyServer.end(), [](unsigned char c) {
      return std::isalnum(c) || c == '.' || c == '-' || c == '_';
    });
    if (!plainHost) throw MakeSocketError(11001, "Host not found.");
    request.proxy = "http://" + proxy.ProxyServer + ":" + std::to_string(proxy.ProxyPort);
    request.proxyUserName = proxy.ProxyUsername;
    request.proxyPassword = proxy.ProxyPassword;
  }
  request.headers = {
      "Host: " + host,
      std::string("Accept: ") + kRequestAccept,
      std::string("Accept-Encoding: ") + kRequestAcceptEncoding,
      std::string("User-Agent: ") + kRequestUserAgent,
  };
  if (range.from > 0) {
    // The value goes on the wire as it is: no line end may split the request.
    const bool oneLine =
        std::all_of(range.ifRange.begin(), range.ifRange.end(), [](unsigned char c) { return c >= 0x20 && c < 0x7f; });
    if (!oneLine) throw EIdTransferError("The validator for the rest of the file is not one line of printable text");
    request.headers.push_back("Range: bytes=" + std::to_string(range.from) + "-");
    if (!range.ifRange.empty()) request.headers.push_back("If-Range: " + range.ifRange);
  }
  return request;
}

}  // namespace tarnwell
