// The client's own socket calls on Winsock. libcurl's global set-up starts
// Winsock before any of these run.
#include <winsock2.h>
#include <windows.h>

#include "platform/SocketCalls.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

const int kConnectionResetError = WSAECONNRESET;

curl_socket_t OpenStreamSocket(int family, int type, int protocol) noexcept {
  return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

int CloseSocket(curl_socket_t socket) noexcept { return ::closesocket(socket); }

void ShutdownSocket(curl_socket_t socket) noexcept { ::shutdown(socket, SD_BOTH); }

SocketError SocketErrorFor(int systemError) {
  // The descriptions the failures are known by, whatever the system's language.
  switch (systemError) {
    case WSAECONNREFUSED: return {10061, "Connection refused."};
    case WSAETIMEDOUT: return {10060, "Connection timed out."};
    case WSAENETUNREACH: return {10051, "Network is unreachable."};
    case WSAEHOSTUNREACH: return {10065, "No route to host."};
    case WSAECONNRESET: return {10054, "Connection reset by peer."};
    case WSAECONNABORTED: return {10053, "Software caused connection abort."};
    case WSAEADDRNOTAVAIL: return {10049, "Cannot assign requested address."};
    default: return {systemError, SystemErrorText(static_cast<unsigned long>(systemError))};
  }
}

}  // namespace tarnwell
