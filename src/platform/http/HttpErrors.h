#pragma once

#include <string>

#include "utils/Exception.h"

namespace tarnwell {

// The failures of an HTTP exchange. The names are the ones the crash
// reporter's class filter and the bug report know.
TARNWELL_EXCEPTION(EIdException, Exception);
TARNWELL_EXCEPTION(EIdSilentException, EIdException);
TARNWELL_EXCEPTION(EIdConnClosedGracefully, EIdSilentException);
TARNWELL_EXCEPTION(EIdSocketError, EIdException);
TARNWELL_EXCEPTION(EIdUnknownProtocol, EIdException);
TARNWELL_EXCEPTION(EIdPortRequired, EIdException);
TARNWELL_EXCEPTION(EIdIOHandlerPropInvalid, EIdException);
TARNWELL_EXCEPTION(EIdReadTimeout, EIdException);
// A body with an announced length that ended before all of it arrived.
TARNWELL_EXCEPTION(EIdReadShort, EIdException);
// A failure of the transfer library that has no fixed message of its own.
TARNWELL_EXCEPTION(EIdTransferError, EIdException);
TARNWELL_EXCEPTION(EIdReplyRFCError, EIdException);
// A successful reply that cannot be taken as it stands: conflicting lengths,
// an encoded file body, a text reply too large or holding characters outside ASCII.
TARNWELL_EXCEPTION(EIdInvalidReply, EIdReplyRFCError);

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

// "Socket Error # <code>", CR LF, then the description.
EIdSocketError MakeSocketError(int code, const std::string& description);

}  // namespace tarnwell
