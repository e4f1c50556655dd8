#include "platform/http/TransferFailure.h"

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/http/HttpErrors.h"

namespace tarnwell {
namespace {

const char* const kClosedGracefully = "Connection Closed Gracefully.";

// The system's error as a Windows socket error code and description, the
// form in which socket failures are reported.
EIdSocketError SocketErrorFor(int osErrno) {
  switch (osErrno) {
    case ECONNREFUSED: return MakeSocketError(10061, "Connection refused.");
    case ETIMEDOUT: return MakeSocketError(10060, "Connection timed out.");
    case ENETUNREACH: return MakeSocketError(10051, "Network is unreachable.");
    case EHOSTUNREACH: return MakeSocketError(10065, "No route to host.");
    case ECONNRESET: return MakeSocketError(10054, "Connection reset by peer.");
    case ECONNABORTED: return MakeSocketError(10053, "Software caused connection abort.");
    case EADDRNOTAVAIL: return MakeSocketError(10049, "Cannot assign requested address.");
    default: return MakeSocketError(osErrno, std::string(std::strerror(osErrno)) + ".");
  }
}

EIdTransferError LibraryError(const TransferOutcome& outcome) {
  const std::string text = outcome.errorText.empty() ? curl_easy_strerror(outcome.code) : outcome.errorText;
  return EIdTransferError("libcurl error " + std::to_string(static_cast<int>(outcome.code)) + ": " + text);
}

// The peer closed or reset the connection while the reply was read.
std::exception_ptr ClosedByPeer(const ReplyHead& head, std::int64_t bodyBytes) {
  if (!head.Complete() || head.Chunked()) {
    return std::make_exception_ptr(EIdConnClosedGracefully(kClosedGracefully));
  }
  if (const auto announced = head.ContentLength()) {
    return std::make_exception_ptr(EIdReadShort("Connection closed after " + std::to_string(bodyBytes) + " of " +
                                                std::to_string(*announced) + " announced bytes."));
  }
  return nullptr;
}

}  // namespace

std::exception_ptr TransferFailure(const TransferOutcome& outcome, const ReplyHead& head, std::int64_t bodyBytes) {
  switch (outcome.code) {
    case CURLE_OK:
      return nullptr;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
      return std::make_exception_ptr(MakeSocketError(11001, "Host not found."));
    case CURLE_COULDNT_CONNECT:
      if (outcome.osErrno == 0) return std::make_exception_ptr(LibraryError(outcome));
      return std::make_exception_ptr(SocketErrorFor(outcome.osErrno));
    case CURLE_OPERATION_TIMEDOUT:
      if (!outcome.connected) return std::make_exception_ptr(MakeSocketError(10060, "Connection timed out."));
      return std::make_exception_ptr(EIdReadTimeout("Read timed out."));
    case CURLE_GOT_NOTHING:
      return std::make_exception_ptr(EIdConnClosedGracefully(kClosedGracefully));
    case CURLE_PARTIAL_FILE:
      return ClosedByPeer(head, bodyBytes);
    case CURLE_RECV_ERROR:
      // A reset inside a body that runs until the close is no end of the
      // body: what arrived may be any part of it.
      if (head.Complete() && !head.Chunked() && !head.ContentLength()) {
        return std::make_exception_ptr(SocketErrorFor(outcome.osErrno != 0 ? outcome.osErrno : ECONNRESET));
      }
      return ClosedByPeer(head, bodyBytes);
    case CURLE_SEND_ERROR:
      if (outcome.osErrno == 0) return std::make_exception_ptr(LibraryError(outcome));
      return std::make_exception_ptr(SocketErrorFor(outcome.osErrno));
    default:
      return std::make_exception_ptr(LibraryError(outcome));
  }
}

}  // namespace tarnwell
