#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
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

// Asks a stream GET for the rest of a file: "Range: bytes=<from>-", and with
// a validator "If-Range: <validator>", so that a file that changed comes whole.
// Nothing is added while from is 0. The validator must be one header value
// (printable ASCII); the client refuses anything else.
struct HttpRange {
  std::int64_t from = 0;
  std::string ifRange;
};

// How the last request ended, as far as the client can tell.
enum class HttpOutcome {
  None,            // no request yet, or the request is still running
  Complete,        // a successful reply, its body whole
  Cancelled,       // Disconnect ended it
  NetworkFailure,  // no connection, a reset, a time-out, a body cut short
  StatusFailure,   // the reply's status failed the request
  OtherFailure,    // anything else: a refused reply, a handler's or the sink's failure
};

// "Content-Range: bytes <first>-<last>/<total>"; total is -1 for "*".
struct HttpContentRange {
  std::int64_t first = 0;
  std::int64_t last = 0;
  std::int64_t total = -1;
};

// What the last reply said that a resumed download and a retry need. Reset
// when a request starts; the reply's fields are valid from OnWorkBegin on,
// the outcome from OnWorkEnd on, and both until the next request.
struct HttpReplyFacts {
  int status = 0;
  bool failing = false;  // the status fails the request
  std::string etag;      // as sent, quotes included; empty when none
  std::string lastModified;
  std::optional<std::int64_t> contentLength;  // none when absent or chunked
  std::optional<HttpContentRange> contentRange;
  // Retry-After in seconds from now (a date is counted from the local clock).
  std::optional<std::int64_t> retryAfterSeconds;
  HttpOutcome outcome = HttpOutcome::None;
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
  // Sent with every stream GET while from is above 0.
  HttpRange Range;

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
  // The last request's reply and outcome.
  virtual const HttpReplyFacts& LastReply() const = 0;
};

// Makes the query clients and the downloader.
class HttpClientFactory {
 public:
  virtual ~HttpClientFactory() = default;
  virtual std::unique_ptr<HttpClient> Create() = 0;
};

}  // namespace tarnwell
