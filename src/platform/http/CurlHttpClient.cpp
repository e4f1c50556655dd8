#include "platform/http/CurlHttpClient.h"

#include <algorithm>
#include <exception>

#include "platform/http/HttpErrors.h"
#include "platform/http/HttpRequest.h"
#include "platform/http/ReplyHead.h"
#include "platform/http/ReplyText.h"
#include "platform/http/TransferFailure.h"

namespace tarnwell {
namespace {

constexpr std::size_t kWorkBlock = 32768;

}  // namespace

// One request's reading of the reply: raises the work events and routes the
// body to the caller's text or sink, or aside when the status fails.
class CurlHttpClient::Exchange : public TransferReceiver {
 public:
  Exchange(CurlHttpClient& client, std::string* text, ByteSink* sink) : client_(client), text_(text), sink_(sink) {}

  bool OnHeaderLine(std::string_view line) noexcept override {
    try {
      if (head_.AddLine(line) != ReplyHead::Step::Final) return true;
      // An informational reply other than 100 fails the request and has no body.
      if (head_.Status() < 200) return false;
      if (head_.HasBody()) Begin();
      return true;
    } catch (...) {
      pending_ = std::current_exception();
      return false;
    }
  }

  bool OnBody(const char* data, std::size_t size) noexcept override {
    try {
      if (!begun_) Begin();
      while (size > 0) {
        const std::size_t block = std::min(size, kWorkBlock);
        received_ += static_cast<std::int64_t>(block);
        if (client_.OnWork) client_.OnWork(client_, TWorkMode::wmRead, received_);
        Deliver(data, block);
        data += block;
        size -= block;
      }
      return true;
    } catch (...) {
      pending_ = std::current_exception();
      return false;
    }
  }

  const ReplyHead& Head() const noexcept { return head_; }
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

  void Deliver(const char* data, std::size_t size) {
    if (head_.Failing()) {
      errorBody_.append(data, size);
    } else if (sink_) {
      sink_->Write(data, size);
    } else {
      text_->append(data, size);
    }
  }

  CurlHttpClient& client_;
  std::string* text_;
  ByteSink* sink_;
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
  Fetch(url, &body, nullptr);
  return body;
}

void CurlHttpClient::Get(const std::string& url, ByteSink& sink) { Fetch(url, nullptr, &sink); }

void CurlHttpClient::Disconnect() {
  if (inTransfer_) {
    // Inside a callback the handle must stay; shutting the sockets down ends
    // the transfer at its next read, after what libcurl already holds.
    disconnected_ = true;
    sockets_.ShutdownAll();
  } else {
    easy_.reset();
  }
}

void CurlHttpClient::Fetch(const std::string& url, std::string* text, ByteSink* sink) {
  if (inTransfer_) throw EIdTransferError("A request is already running on this client");
  const HttpRequest request = BuildHttpRequest(url, ProxyParams);
  if (!easy_) {
    easy_.reset(curl_easy_init());
    if (!easy_) throw EIdTransferError("libcurl could not create a transfer handle");
  }

  std::string body;
  Exchange exchange(*this, &body, sink);
  disconnected_ = false;
  inTransfer_ = true;
  TransferOutcome outcome;
  try {
    outcome = PerformTransfer(easy_.get(), request, limits_, sockets_, exchange);
  } catch (...) {
    inTransfer_ = false;
    throw;
  }
  inTransfer_ = false;

  if (exchange.Begun()) {
    try {
      if (OnWorkEnd) OnWorkEnd(*this, TWorkMode::wmRead);
    } catch (...) {
      if (!exchange.Pending()) exchange.Pending() = std::current_exception();
    }
  }
  // The shut-down sockets must not be offered to the next request.
  if (disconnected_) easy_.reset();
  if (exchange.Pending()) std::rethrow_exception(exchange.Pending());

  const ReplyHead& head = exchange.Head();
  if (head.Complete() && head.Failing()) {
    throw EIdHTTPProtocolException(head.Status(), head.StatusLine(),
                                   ReplyText(exchange.ErrorBody(), head.ContentType()));
  }
  if (!disconnected_) {
    if (const auto failure = TransferFailure(outcome, head, exchange.Received())) std::rethrow_exception(failure);
  }
  if (text) *text = ReplyText(body, head.ContentType());
}

}  // namespace tarnwell
