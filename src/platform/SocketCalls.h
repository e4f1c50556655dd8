#pragma once

#include <curl/curl.h>

#include <string>

namespace tarnwell {

// The system's socket calls that the HTTP client makes itself, and its error codes
// in the form in which socket failures are reported.

// A new socket that no started program inherits; CURL_SOCKET_BAD on failure.
curl_socket_t OpenStreamSocket(int family, int type, int protocol) noexcept;
int CloseSocket(curl_socket_t socket) noexcept;
// Both directions; a read blocked on the socket then sees its end.
void ShutdownSocket(curl_socket_t socket) noexcept;

// The system's code for a connection that the peer reset.
extern const int kConnectionResetError;
// A socket failure as Windows names it: its Windows socket error code and
// description, whatever the system.
struct SocketError {
  int code = 0;
  std::string description;
};
SocketError SocketErrorFor(int systemError);

}  // namespace tarnwell
