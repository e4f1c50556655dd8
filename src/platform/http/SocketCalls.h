#pragma once

#include <curl/curl.h>

#include "platform/http/HttpErrors.h"

namespace tarnwell {

// The system's socket calls that the client makes itself, and its error codes
// in the form in which socket failures are reported.

// A new socket that no started program inherits; CURL_SOCKET_BAD on failure.
curl_socket_t OpenStreamSocket(int family, int type, int protocol) noexcept;
int CloseSocket(curl_socket_t socket) noexcept;
// Both directions; a read blocked on the socket then sees its end.
void ShutdownSocket(curl_socket_t socket) noexcept;

// The system's code for a connection that the peer reset.
extern const int kConnectionResetError;
// The system's error code as a Windows socket error code and description.
EIdSocketError SocketErrorFor(int systemError);

}  // namespace tarnwell
