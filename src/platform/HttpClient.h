#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ByteSink.h"

namespace tarnwell {

enum class TWorkMode { wmRead, wmWrite };

struct HttpProxyParams {
  std::string ProxyServer;  // empty: connect directly
  std::int32_t ProxyPort = 0;
};

// A blocking HTTP/1.1 client with work events, used on the GUI thread.
// One client makes its requests one after another; it is not thread-safe.
class HttpClient {
 public:
  using WorkBeginHandler = std::function<void(HttpClient& sender, TWorkMode mode, std::int64_t workCountMax)>;
  using WorkHandler = std::function<void(HttpClient& sender, TWorkMode mode, std::int64_t workCount)>;
  using WorkEndHandler = std::function<void(HttpClient& sender, TWorkMode mode)>;

  virtual ~HttpClient() = default;

  // Used from the next request on.
  HttpProxyParams ProxyParams;

  // Raised while a body is read: begin once, work after each block taken in
  // (cumulative count), end once however the read ends.
  WorkBeginHandler OnWorkBegin;
  WorkHandler OnWork;
  WorkEndHandler OnWorkEnd;

  // Text form: the whole body as text, reduced to 7-bit ASCII. Throws on failure.
  virtual std::string Get(const std::string& url) = 0;
  // Stream form: writes the body into sink. Returns normally after Disconnect
  // from inside OnWork; throws on every other failure.
  virtual void Get(const std::string& url, ByteSink& sink) = 0;
  // Closes the connection at once; may be called from inside OnWork.
  virtual void Disconnect() = 0;
};

// Makes the query clients and the downloader.
class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  virtual std::unique_ptr<HttpClient> Create() = 0;
};

}  // namespace tarnwell
