#include "platform/http/TransferFailure.h"

#include <string>

#include "platform/SocketCalls.h"
#include "platform/http/HttpErrors.h"
#include "utils/ThrownFailure.h"

namespace tarnwell {
namespace {

const char* const kClosedGracefully = "Connection Closed Gracefully.";

EIdTransferError LibraryError(const TransferOutcome& outcome) {
  const std::string text = outcome.errorText.empty() ? curl_easy_strerror(outcome.code) : outcome.errorText;
  return EIdTransferError("libcurl error " + std::to_string(static_cast<int>(outcome.code)) + ": " + text);
}

// The peer closed or reset the connection while the reply was read.
std::exception_ptr ClosedByPeer(const ReplyHead& head, std::int64_t bodyBytes) {
  if (!head.Complete() || head.Chunked()) {
    return ThrownFailure(EIdConnClosedGracefully(kClosedGracefully));
  }
  if (const auto announced = head.ContentLength()) {
    return ThrownFailure(EIdReadShort("Connection closed after " + std::to_string(bodyBytes) + " of " +
                                      std::to_string(*announced) + " announced bytes."));
  }
  return nullptr;
}

// The system's error code as the socket error it is reported as.
EIdSocketError SocketFailure(int systemError) {
  const SocketError error = SocketErrorFor(systemError);
  return MakeSocketError(error.code, error.description);
}

}  // namespace

std::exception_ptr TransferFailure(const TransferOutcome& outcome, const ReplyHead& head, std::int64_t bodyBytes) {
  switch (outcome.code) {
    case CURLE_OK: return nullptr;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY: return ThrownFailure(MakeSocketError(11001, "Host not found."));
    case CURLE_COULDNT_CONNECT:
      if (outcome.osErrno == 0) return ThrownFailure(LibraryError(outcome));
      return ThrownFailure(SocketFailure(outcome.osErrno));
    case CURLE_OPERATION_TIMEDOUT:
      if (!outcome.connected) return ThrownFailure(MakeSocketError(10060, "Connection timed out."));
      return ThrownFailure(EIdReadTimeout("Read timed out."));
    case CURLE_GOT_NOTHING: return ThrownFailure(EIdConnClosedGracefully(kClosedGracefully));
    case CURLE_PARTIAL_FILE: return ClosedByPeer(head, bodyBytes);
    case CURLE_RECV_ERROR:
      // A reset inside a body that runs until the close is no end of the
      // body: what arrived may be any part of it.
      if (head.Complete() && !head.Chunked() && !head.ContentLength()) {
        return ThrownFailure(SocketFailure(outcome.osErrno != 0 ? outcome.osErrno : kConnectionResetError));
      }
      return ClosedByPeer(head, bodyBytes);
    case CURLE_SEND_ERROR:
      if (outcome.osErrno == 0) return ThrownFailure(LibraryError(outcome));
      return ThrownFailure(SocketFailure(outcome.osErrno));
    default: return ThrownFailure(LibraryError(outcome));
  }
}

}  // namespace tarnwell
