#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/ByteSink.h"

namespace tarnwell {

enum class TWorkMode { wmRead, wmWrite };

// The largest body the text form accepts, and the most of an error reply's
// body that is kept for its exception.
inline constexpr std::size_t kMaxTextReply = 65536;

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
  using TickHandler = std::function<void(HttpClient& sender)>;

  virtual ~HttpClient() = default;

  // Used from the next request on.
  HttpProxyParams ProxyParams;

  // Raised while a body is read: begin once, work after each block taken in
  // (cumulative count), end once however the read ends.
  WorkBeginHandler OnWorkBegin;
  WorkHandler OnWork;
  WorkEndHandler OnWorkEnd;
  // Raised between reads, at least every 250 ms while a request runs, whether
  // bytes arrive or not (the headers are awaited, the body stalls); never from
  // inside OnWork. Disconnect may be called from it.
  TickHandler OnTick;

  // Text form: the whole body as text, 7-bit ASCII. Throws on failure, and
  // refuses a body that holds characters outside ASCII or is larger than
  // kMaxTextReply.
  virtual std::string Get(const std::string& url) = 0;
  // Stream form: writes the body into sink. Returns normally after Disconnect
  // from inside OnWork or OnTick; throws on every other failure, a body that
  // ends before its framing says it is complete included.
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
