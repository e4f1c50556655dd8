#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/ByteSink.h"
#include "utils/Exception.h"
#include "utils/Secret.h"

namespace tarnwell {

// The failures that callers tell apart: a status that fails the request, and a
// proxy that asks for credentials. The transport's others
// (platform/http/HttpErrors.h) derive from EIdException too.
TARNWELL_EXCEPTION(EIdException, Exception);
TARNWELL_EXCEPTION(EIdReplyRFCError, EIdException);

// A reply whose status fails the request. Message() is the status line as
// received, without its line end.
class EIdHTTPProtocolException : public EIdReplyRFCError {
 public:
  EIdHTTPProtocolException(int errorCode, std::string statusLine, std::string errorMessage)
      : EIdReplyRFCError(std::move(statusLine)), errorCode_(errorCode), errorMessage_(std::move(errorMessage)) {}

  std::vector<std::string_view> ClassNames() const override {
    auto names = EIdReplyRFCError::ClassNames();
    names.insert(names.begin(), "EIdHTTPProtocolException");
    return names;
  }

  int ErrorCode() const noexcept { return errorCode_; }
  // The body of the error reply, as text.
  const std::string& ErrorMessage() const noexcept { return errorMessage_; }

 private:
  int errorCode_;
  std::string errorMessage_;
};

// The proxy wants credentials other than those the request offered (or any
// at all): its 407, or a 401 repeating the 407's challenges. Message() is the
// status line, as for any status; for the tunnel to an https host, whose
// reply libcurl keeps, the standard one.
class EIdProxyAuthenticationRequired : public EIdHTTPProtocolException {
 public:
  using EIdHTTPProtocolException::EIdHTTPProtocolException;

  std::vector<std::string_view> ClassNames() const override {
    auto names = EIdHTTPProtocolException::ClassNames();
    names.insert(names.begin(), "EIdProxyAuthenticationRequired");
    return names;
  }
};

enum class TWorkMode { wmRead, wmWrite };

// The largest body the text form accepts, and the most of an error reply's
// body that is kept for its exception.
inline constexpr std::size_t kMaxTextReply = 65536;

struct HttpProxyParams {
  HttpProxyParams() = default;
  HttpProxyParams(std::string server, std::int32_t port) : ProxyServer(std::move(server)), ProxyPort(port) {}

  std::string ProxyServer;  // empty: connect directly
  std::int32_t ProxyPort = 0;
  // Answer to a proxy that asks who the user is. Without a user name only the
  // signed-in user's own credentials are offered, where the system has a way
  // to (Kerberos, or Windows' sign-on).
  std::string ProxyUsername;
  Secret ProxyPassword;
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
  // Both forms: a proxy that still asks for credentials after those in
  // ProxyParams (407) fails the request with EIdProxyAuthenticationRequired,
  // raising no work events and writing nothing into sink.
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
