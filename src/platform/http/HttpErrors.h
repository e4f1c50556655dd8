#pragma once

#include <string>

#include "platform/HttpClient.h"  // EIdException, EIdReplyRFCError, EIdHTTPProtocolException

namespace tarnwell {

// The failures of an HTTP exchange, beside those the seam declares. The names
// are the ones the crash reporter's class filter and the bug report know.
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
// A successful reply that cannot be taken as it stands: conflicting lengths,
// an encoded file body, a text reply too large or holding characters outside ASCII.
TARNWELL_EXCEPTION(EIdInvalidReply, EIdReplyRFCError);

// "Socket Error # <code>", CR LF, then the description.
EIdSocketError MakeSocketError(int code, const std::string& description);

}  // namespace tarnwell
