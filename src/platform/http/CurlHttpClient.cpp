#include "platform/http/CurlHttpClient.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "platform/http/HttpErrors.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/ProxyDemand.h"
#include "platform/http/ReplyHead.h"
#include "platform/http/ReplyText.h"
#include "platform/http/TransferFailure.h"
#include "utils/MessageQuote.h"

namespace tarnwell {
namespace {

constexpr std::size_t kWorkBlock = 32768;

// The failures of the connection itself, which a later attempt may not meet.
bool IsNetworkFailure(CURLcode code) {
  switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
    case CURLE_OPERATION_TIMEDOUT:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR: return true;
    default: return false;
  }
}

}  // namespace

// One request's reading of the reply: raises the work events and routes the
// body to the caller's text or sink, or aside when the status fails.
class CurlHttpClient::Exchange : public TransferReceiver {
 public:
  Exchange(CurlHttpClient& client, std::string* text, ByteSink* sink, bool proxied)
      : client_(client), text_(text), sink_(sink), proxied_(proxied) {}

  bool OnHeaderLine(std::string_view line) noexcept override {
    try {
      // libcurl answers a proxy's challenge itself, within the same transfer:
      // the reply to its next try follows the proxy's demand.
      if (ProxyAsks() && line.rfind("HTTP/", 0) == 0) {
        head_ = ReplyHead{};
        errorBody_.clear();
      }
      demand_.AddLine(line);
      if (head_.AddLine(line) != ReplyHead::Step::Final) return true;
      RecordFacts();
      // An informational reply other than 100 fails the request and has no body.
      if (head_.Status() < 200) return false;
      // The proxy's own page is no part of what was asked for.
      if (ProxyAsks()) return true;
      Refuse();
      if (head_.HasBody()) Begin();
      return true;
    } catch (...) {
      pending_ = std::current_exception();
      return false;
    }
  }

  bool OnBody(const char* data, std::size_t size) noexcept override {
    try {
      if (ProxyAsks()) {
        Deliver(data, size);
        return true;
      }
      if (!begun_) Begin();
      while (size > 0) {
        const std::size_t block = std::min(size, kWorkBlock);
        received_ += static_cast<std::int64_t>(block);
        if (client_.OnWork) client_.OnWork(client_, TWorkMode::wmRead, received_);
        if (!Deliver(data, block)) return false;
        data += block;
        size -= block;
      }
      return true;
    } catch (...) {
      pending_ = std::current_exception();
      return false;
    }
  }

  bool OnIdle() noexcept override {
    try {
      if (client_.OnTick) client_.OnTick(client_);
      return true;
    } catch (...) {
      pending_ = std::current_exception();
      return false;
    }
  }

  const ReplyHead& Head() const noexcept { return head_; }
  // The proxy demands credentials (so far, or in the end).
  bool ProxyAsks() const noexcept { return proxied_ && head_.Complete() && demand_.Demands(); }
  bool Begun() const noexcept { return begun_; }
  std::int64_t Received() const noexcept { return received_; }
  const std::string& ErrorBody() const noexcept { return errorBody_; }
  std::exception_ptr& Pending() noexcept { return pending_; }

 private:
  void Begin() {
    begun_ = true;
    const std::int64_t max = head_.Chunked() ? 0 : head_.ContentLength().value_or(0);
    if (client_.OnWorkBegin) client_.OnWorkBegin(client_, TWorkMode::wmRead, max);
  }

  // A successful reply whose body cannot be taken as it stands. An error reply
  // fails by its status anyway.
  void Refuse() const {
    if (head_.Failing()) return;
    if (head_.ConflictingLengths()) {
      throw EIdInvalidReply("The reply announces conflicting lengths for its body (Content-Length).");
    }
    // Only the file is stored as received; the text form has its own check.
    if (sink_ && !head_.ContentEncoding().empty()) {
      throw EIdInvalidReply("The reply's body is encoded (Content-Encoding: " +
                            QuoteForMessage(head_.ContentEncoding()) + "), although only identity was accepted.");
    }
  }

  void RecordFacts() {
    HttpReplyFacts& facts = client_.facts_;
    facts.status = head_.Status();
    facts.failing = head_.Failing();
    facts.etag = head_.ETag();
    facts.lastModified = head_.LastModified();
    // A reply after the proxy's demand, in the same transfer, replaces its facts.
    facts.contentLength = head_.Chunked() ? std::nullopt : head_.ContentLength();
    facts.contentRange = head_.ContentRange();
    facts.retryAfterSeconds = head_.RetryAfterSeconds(static_cast<std::int64_t>(std::time(nullptr)));
  }

  // False once the rest of the body is not worth reading.
  bool Deliver(const char* data, std::size_t size) {
    if (head_.Failing()) {
      // Only the start of an error body is kept; an endless one must not
      // keep the request running, so the connection goes with the rest.
      const std::size_t room = kMaxTextReply - errorBody_.size();
      errorBody_.append(data, std::min(size, room));
      return size <= room;
    }
    if (sink_) {
      sink_->Write(data, size);
    } else {
      if (size > kMaxTextReply - text_->size()) {
        throw EIdInvalidReply("The reply is longer than " + std::to_string(kMaxTextReply) + " bytes.");
      }
      text_->append(data, size);
    }
    return true;
  }

  CurlHttpClient& client_;
  std::string* text_;
  ByteSink* sink_;
  bool proxied_;
  ProxyDemand demand_;
  ReplyHead head_;
  bool begun_ = false;
  std::int64_t received_ = 0;
  std::string errorBody_;
  std::exception_ptr pending_;
};

CurlHttpClient::CurlHttpClient(HttpTimeLimits limits) : limits_(limits) {}

CurlHttpClient::~CurlHttpClient() = default;

std::string CurlHttpClient::Get(const std::string& url) {
  std::string body;
  RunRequest(url, &body, nullptr);
  return body;
}

void CurlHttpClient::Get(const std::string& url, ByteSink& sink) { RunRequest(url, nullptr, &sink); }

void CurlHttpClient::Disconnect() {
  if (inTransfer_) {
    // Inside a transfer the handles must stay; shutting the sockets down ends
    // the transfer at its next read, after what libcurl already holds.
    disconnected_ = true;
    sockets_.ShutdownAll();
  } else {
    CloseConnections();
  }
}

void CurlHttpClient::CloseConnections() noexcept {
  easy_.reset();
  // The open connections live in the multi handle's cache.
  multi_.reset();
}

void CurlHttpClient::RunRequest(const std::string& url, std::string* text, ByteSink* sink) {
  if (inTransfer_) throw EIdTransferError("A request is already running on this client");
  facts_ = HttpReplyFacts{};
  try {
    Fetch(url, text, sink);
  } catch (...) {
    if (facts_.outcome == HttpOutcome::None) facts_.outcome = HttpOutcome::OtherFailure;
    throw;
  }
  if (facts_.outcome == HttpOutcome::None) facts_.outcome = HttpOutcome::Complete;
}

void CurlHttpClient::Fetch(const std::string& url, std::string* text, ByteSink* sink) {
  const HttpRequest request = BuildHttpRequest(url, ProxyParams, sink ? Range : HttpRange{});
  if (!easy_) {
    easy_.reset(curl_easy_init());
    multi_.reset(curl_multi_init());
    if (!easy_ || !multi_) {
      CloseConnections();
      throw EIdTransferError("libcurl could not create a transfer handle");
    }
  }
  HttpTimeLimits limits = limits_;
  if (sink) limits.wholeQuery = std::chrono::milliseconds{0};

  std::string body;
  Exchange exchange(*this, &body, sink, !request.proxy.empty());
  disconnected_ = false;
  inTransfer_ = true;
  TransferOutcome outcome;
  try {
    outcome = PerformTransfer(multi_.get(), easy_.get(), request, limits, sockets_, exchange);
  } catch (...) {
    inTransfer_ = false;
    throw;
  }
  inTransfer_ = false;

  const ReplyHead& head = exchange.Head();
  // Told before OnWorkEnd, so that its handler knows how the read ended.
  std::exception_ptr failure;
  if (exchange.Pending()) {
    facts_.outcome = HttpOutcome::OtherFailure;
  } else if (head.Complete() && head.Failing()) {
    facts_.outcome = HttpOutcome::StatusFailure;
  } else if (outcome.proxyConnectCode == 407 && !head.Complete()) {
    facts_.status = 407;
    facts_.failing = true;
    facts_.outcome = HttpOutcome::StatusFailure;
  } else if (disconnected_) {
    facts_.outcome = HttpOutcome::Cancelled;
  } else if ((failure = TransferFailure(outcome, head, exchange.Received()))) {
    facts_.outcome = IsNetworkFailure(outcome.code) ? HttpOutcome::NetworkFailure : HttpOutcome::OtherFailure;
  } else if (!text) {
    facts_.outcome = HttpOutcome::Complete;
  }

  if (exchange.Begun()) {
    try {
      if (OnWorkEnd) OnWorkEnd(*this, TWorkMode::wmRead);
    } catch (...) {
      if (!exchange.Pending()) exchange.Pending() = std::current_exception();
    }
  }
  // The shut-down sockets must not be offered to the next request.
  if (disconnected_) CloseConnections();
  if (exchange.Pending()) {
    facts_.outcome = HttpOutcome::OtherFailure;
    std::rethrow_exception(exchange.Pending());
  }
  // The tunnel's reply never reaches the exchange; its status line is the standard one.
  if (outcome.proxyConnectCode == 407 && !head.Complete()) {
    throw EIdProxyAuthenticationRequired(407, "HTTP/1.1 407 Proxy Authentication Required", "");
  }
  if (exchange.ProxyAsks()) {
    throw EIdProxyAuthenticationRequired(head.Status(), QuoteForMessage(head.StatusLine()),
                                         ReplyText(exchange.ErrorBody(), head.ContentType()));
  }
  if (head.Complete() && head.Failing()) {
    throw EIdHTTPProtocolException(head.Status(), QuoteForMessage(head.StatusLine()),
                                   ReplyText(exchange.ErrorBody(), head.ContentType()));
  }
  if (failure) std::rethrow_exception(failure);
  if (text) {
    std::size_t replaced = 0;
    *text = ReplyText(body, head.ContentType(), &replaced);
    // A "?" in place of a character would name another file than the one meant.
    if (replaced > 0) {
      throw EIdInvalidReply("The reply holds characters outside ASCII: \"" + QuoteForMessage(*text) + "\"");
    }
  }
}

}  // namespace tarnwell
