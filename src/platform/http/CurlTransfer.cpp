#include "platform/http/CurlTransfer.h"

#include <array>

#include "platform/http/CurlHandles.h"
#include "platform/http/HttpErrors.h"
#include "platform/http/ProxyAuthSchemes.h"
#include "platform/SocketCalls.h"

namespace tarnwell {
namespace {

// libcurl's receive buffer, as large as the curl tool's: fewer reads for a
// big download. Body bytes still come to the write callback in pieces of at
// most 16 KiB, whatever the buffer's size.
constexpr long kReceiveBuffer = 102400;

// Requests of one transfer that answer a proxy's challenge: NTLM needs two.
constexpr long kMaxProxyAnswers = 4;

size_t HeaderCallback(char* data, size_t size, size_t count, void* receiver) {
  const size_t length = size * count;
  return static_cast<TransferReceiver*>(receiver)->OnHeaderLine(std::string_view(data, length)) ? length : 0;
}

size_t WriteCallback(char* data, size_t size, size_t count, void* receiver) {
  const size_t length = size * count;
  return static_cast<TransferReceiver*>(receiver)->OnBody(data, length) ? length : 0;
}

CurlSlist MakeList(const std::vector<std::string>& lines) {
  CurlSlist list;
  for (const auto& line : lines) {
    curl_slist* extended = curl_slist_append(list.get(), line.c_str());
    if (!extended) throw EIdTransferError("Out of memory while building a request");
    (void)list.release();
    list.reset(extended);
  }
  return list;
}

// The header lists and the error buffer die with PerformTransfer's frame;
// the handle must not keep pointing at them, however the frame is left.
class FrameOptionsReset {
 public:
  explicit FrameOptionsReset(CURL* handle) : handle_(handle) {}
  ~FrameOptionsReset() {
    curl_easy_setopt(handle_, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(handle_, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(handle_, CURLOPT_PROXYHEADER, nullptr);
  }
  FrameOptionsReset(const FrameOptionsReset&) = delete;
  FrameOptionsReset& operator=(const FrameOptionsReset&) = delete;

 private:
  CURL* handle_;
};

// The easy handle belongs to the multi handle only for one transfer.
class MultiMembership {
 public:
  MultiMembership(CURLM* multi, CURL* handle) : multi_(multi), handle_(handle) {
    const CURLMcode code = curl_multi_add_handle(multi, handle);
    if (code != CURLM_OK) {
      throw EIdTransferError(std::string("libcurl multi error: ") + curl_multi_strerror(code));
    }
  }
  ~MultiMembership() { curl_multi_remove_handle(multi_, handle_); }
  MultiMembership(const MultiMembership&) = delete;
  MultiMembership& operator=(const MultiMembership&) = delete;

 private:
  CURLM* multi_;
  CURL* handle_;
};

// Runs the one transfer of multi to its end. Driving the multi handle
// ourselves, rather than curl_easy_perform, lets the receiver act between
// reads even while nothing arrives.
CURLcode RunToEnd(CURLM* multi, CURL* handle, TransferReceiver& receiver) {
  using Clock = std::chrono::steady_clock;
  auto lastIdle = Clock::now();
  for (;;) {
    int running = 0;
    CURLMcode code = curl_multi_perform(multi, &running);
    if (code != CURLM_OK) throw EIdTransferError(std::string("libcurl multi error: ") + curl_multi_strerror(code));
    if (running == 0) break;
    code = curl_multi_poll(multi, nullptr, 0, static_cast<int>(kIdleInterval.count()), nullptr);
    if (code != CURLM_OK) throw EIdTransferError(std::string("libcurl multi error: ") + curl_multi_strerror(code));
    if (Clock::now() - lastIdle >= kIdleInterval) {
      lastIdle = Clock::now();
      if (!receiver.OnIdle()) return CURLE_ABORTED_BY_CALLBACK;
    }
  }
  int queued = 0;
  while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
    if (message->msg == CURLMSG_DONE && message->easy_handle == handle) return message->data.result;
  }
  return CURLE_OK;
}

template <typename Value>
void Set(CURL* handle, CURLoption option, Value value) {
  const CURLcode code = curl_easy_setopt(handle, option, value);
  if (code != CURLE_OK) {
    throw EIdTransferError("libcurl error " + std::to_string(static_cast<int>(code)) + " setting option " +
                           std::to_string(static_cast<int>(option)) + ": " + curl_easy_strerror(code));
  }
}

}  // namespace

void OpenSockets::ShutdownAll() noexcept {
  for (const curl_socket_t socket : sockets_) ShutdownSocket(socket);
}

curl_socket_t OpenSockets::Open(void* self, curlsocktype /*purpose*/, curl_sockaddr* address) noexcept {
  const curl_socket_t socket = OpenStreamSocket(address->family, address->socktype, address->protocol);
  if (socket != CURL_SOCKET_BAD) {
    try {
      static_cast<OpenSockets*>(self)->sockets_.insert(socket);
    } catch (...) {
      CloseSocket(socket);
      return CURL_SOCKET_BAD;
    }
  }
  return socket;
}

int OpenSockets::Close(void* self, curl_socket_t socket) noexcept {
  static_cast<OpenSockets*>(self)->sockets_.erase(socket);
  return CloseSocket(socket);
}

TransferOutcome PerformTransfer(CURLM* multi, CURL* handle, const HttpRequest& request, const HttpTimeLimits& limits,
                                OpenSockets& sockets, TransferReceiver& receiver) {
  curl_easy_reset(handle);
  // Our own headers replace libcurl's; the empty ones keep libcurl from adding its own.
  std::vector<std::string> headers = request.headers;
  headers.emplace_back("Expect:");
  headers.emplace_back("Pragma:");
  const CurlSlist headerList = MakeList(headers);
  const CurlSlist proxyHeaderList = MakeList({"Proxy-Connection:", "Pragma:"});
  std::array<char, CURL_ERROR_SIZE> errorBuffer{};
  const FrameOptionsReset resetOnExit(handle);

  Set(handle, CURLOPT_URL, request.url.c_str());
  Set(handle, CURLOPT_PROTOCOLS_STR, "http,https");
  Set(handle, CURLOPT_HTTPGET, 1L);
  Set(handle, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  Set(handle, CURLOPT_IPRESOLVE, static_cast<long>(CURL_IPRESOLVE_V4));
  Set(handle, CURLOPT_PATH_AS_IS, 1L);
  Set(handle, CURLOPT_FOLLOWLOCATION, 0L);
  Set(handle, CURLOPT_HTTP_CONTENT_DECODING, 0L);
  Set(handle, CURLOPT_HTTPHEADER, headerList.get());
  Set(handle, CURLOPT_PROXYHEADER, proxyHeaderList.get());
  Set(handle, CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE));
  // An empty proxy is a direct connection, and keeps libcurl from reading
  // http_proxy and friends from the environment.
  Set(handle, CURLOPT_PROXY, request.proxy.c_str());
  Set(handle, CURLOPT_PROXYTYPE, static_cast<long>(CURLPROXY_HTTP));
  Set(handle, CURLOPT_NOPROXY, "");
  if (!request.proxy.empty()) {
    const unsigned long schemes =
        ProxyAuthSchemes(!request.proxyUserName.empty(), curl_version_info(CURLVERSION_NOW)->features);
    // Without any name set libcurl answers no challenge at all; an empty one
    // lets it sign on as the signed-in user.
    if (schemes != CURLAUTH_NONE) {
      // Each answer to a challenge is a new request, which libcurl counts as
      // a redirect; unbounded, a proxy that closes every connection would
      // restart NTLM's handshake for ever.
      Set(handle, CURLOPT_MAXREDIRS, kMaxProxyAnswers);
      Set(handle, CURLOPT_PROXYAUTH, schemes);
      Set(handle, CURLOPT_PROXYUSERNAME, request.proxyUserName.c_str());
      Set(handle, CURLOPT_PROXYPASSWORD, request.proxyPassword.Reveal());
    }
  }
  Set(handle, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  Set(handle, CURLOPT_SSL_VERIFYPEER, 1L);
  Set(handle, CURLOPT_SSL_VERIFYHOST, 2L);
  Set(handle, CURLOPT_NOSIGNAL, 1L);
  // libcurl 7.88 refuses this once a handle has failed to resolve a host; the
  // default buffer then serves, only with more reads.
  curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBuffer);
  Set(handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
  Set(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
  Set(handle, CURLOPT_LOW_SPEED_TIME, static_cast<long>(limits.stall.count()));
  Set(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.wholeQuery.count()));
  Set(handle, CURLOPT_ERRORBUFFER, errorBuffer.data());
  Set(handle, CURLOPT_OPENSOCKETFUNCTION, &OpenSockets::Open);
  Set(handle, CURLOPT_OPENSOCKETDATA, static_cast<void*>(&sockets));
  Set(handle, CURLOPT_CLOSESOCKETFUNCTION, &OpenSockets::Close);
  Set(handle, CURLOPT_CLOSESOCKETDATA, static_cast<void*>(&sockets));
  Set(handle, CURLOPT_HEADERFUNCTION, &HeaderCallback);
  Set(handle, CURLOPT_HEADERDATA, static_cast<void*>(&receiver));
  Set(handle, CURLOPT_WRITEFUNCTION, &WriteCallback);
  Set(handle, CURLOPT_WRITEDATA, static_cast<void*>(&receiver));

  TransferOutcome outcome;
  {
    const MultiMembership membership(multi, handle);
    outcome.code = RunToEnd(multi, handle, receiver);
  }
  outcome.errorText = errorBuffer.data();
  long osErrno = 0;
  if (curl_easy_getinfo(handle, CURLINFO_OS_ERRNO, &osErrno) == CURLE_OK) outcome.osErrno = static_cast<int>(osErrno);
  curl_off_t connectTime = 0;
  if (curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connectTime) == CURLE_OK) outcome.connected = connectTime > 0;
  long connectCode = 0;
  if (curl_easy_getinfo(handle, CURLINFO_HTTP_CONNECTCODE, &connectCode) == CURLE_OK)
    outcome.proxyConnectCode = connectCode;
  return outcome;
}

}  // namespace tarnwell
