#pragma once

#include <curl/curl.h>

#include <chrono>
#include <set>
#include <string>
#include <string_view>

#include "platform/http/HttpRequest.h"
#include "platform/http/HttpTimeLimits.h"

namespace tarnwell {

// What a transfer hands on as it reads. Both return false to end the
// transfer at once. They run inside libcurl and must not throw.
class TransferReceiver {
 public:
  virtual ~TransferReceiver() = default;
  // One status or header line, line end included.
  virtual bool OnHeaderLine(std::string_view line) noexcept = 0;
  // Body bytes, with the transfer coding already removed.
  virtual bool OnBody(const char* data, std::size_t size) noexcept = 0;
  // Called between reads, at least every kIdleInterval, whether bytes arrive
  // or not, and never from inside libcurl.
  virtual bool OnIdle() noexcept = 0;
};

// How often OnIdle comes at the latest while a transfer waits.
inline constexpr std::chrono::milliseconds kIdleInterval{100};

// The sockets that libcurl holds open for one easy handle, so that a
// disconnect can shut them down from inside a callback. Must outlive the
// handle it was given to.
class OpenSockets {
 public:
  OpenSockets() = default;
  OpenSockets(const OpenSockets&) = delete;
  OpenSockets& operator=(const OpenSockets&) = delete;

  // Shuts every open socket down in both directions; libcurl then sees the
  // end of the stream at its next read and closes them itself.
  void ShutdownAll() noexcept;

  static curl_socket_t Open(void* self, curlsocktype purpose, curl_sockaddr* address) noexcept;
  static int Close(void* self, curl_socket_t socket) noexcept;

 private:
  std::set<curl_socket_t> sockets_;
};

struct TransferOutcome {
  CURLcode code = CURLE_OK;
  std::string errorText;      // libcurl's error buffer; may be empty
  int osErrno = 0;            // the system's error code of a failed connect
  bool connected = false;     // whether the connection (to the host or proxy) was made
  long proxyConnectCode = 0;  // the proxy's status for the tunnel to an https host; 0 without one
};

// Performs request on handle through multi, blocking. Connections of earlier
// requests through the same multi handle are reused when they are still open.
TransferOutcome PerformTransfer(CURLM* multi, CURL* handle, const HttpRequest& request, const HttpTimeLimits& limits,
                                OpenSockets& sockets, TransferReceiver& receiver);

}  // namespace tarnwell
