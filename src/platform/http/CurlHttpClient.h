#pragma once

#include <string>

#include "platform/HttpClient.h"
#include "platform/http/CurlHandles.h"
#include "platform/http/CurlTransfer.h"
#include "platform/http/HttpTimeLimits.h"

namespace tarnwell {

// HttpClient on libcurl's easy interface: blocking, on the calling thread.
// The connection of one request stays open for the next one unless the reply
// closes it; Disconnect and destruction close it.
class CurlHttpClient : public HttpClient {
 public:
  explicit CurlHttpClient(HttpTimeLimits limits = {});
  ~CurlHttpClient() override;
  CurlHttpClient(const CurlHttpClient&) = delete;
  CurlHttpClient& operator=(const CurlHttpClient&) = delete;

  std::string Get(const std::string& url) override;
  void Get(const std::string& url, ByteSink& sink) override;
  void Disconnect() override;
  const HttpReplyFacts& LastReply() const override { return facts_; }

 private:
  class Exchange;

  // Reads the reply to url into text or sink (exactly one of them), and
  // tells in facts_ how the request ended.
  void RunRequest(const std::string& url, std::string* text, ByteSink* sink);
  void Fetch(const std::string& url, std::string* text, ByteSink* sink);
  void CloseConnections() noexcept;

  HttpTimeLimits limits_;
  // Declared before the handle: libcurl reports the closing of its sockets
  // here while the handle is destroyed.
  OpenSockets sockets_;
  CurlMulti multi_;
  CurlEasy easy_;
  bool inTransfer_ = false;
  bool disconnected_ = false;
  HttpReplyFacts facts_;
};

}  // namespace tarnwell
