// The client's own socket calls on Winsock. libcurl's global set-up starts
// Winsock before any of these run.
#include <winsock2.h>
#include <windows.h>

#include "platform/http/SocketCalls.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

const int kConnectionResetError = WSAECONNRESET;

curl_socket_t OpenStreamSocket(int family, int type, int protocol) noexcept {
  return ::WSASocketW(family, type, protocol, nullptr, 0, WSA_FLAG_OVERLAPPED | WSA_FLAG_NO_HANDLE_INHERIT);
}

int CloseSocket(curl_socket_t socket) noexcept { return ::closesocket(socket); }

void ShutdownSocket(curl_socket_t socket) noexcept { ::shutdown(socket, SD_BOTH); }

EIdSocketError SocketErrorFor(int systemError) {
  // The descriptions the failures are known by, whatever the system's language.
  switch (systemError) {
    case WSAECONNREFUSED: return MakeSocketError(10061, "Connection refused.");
    case WSAETIMEDOUT: return MakeSocketError(10060, "Connection timed out.");
    case WSAENETUNREACH: return MakeSocketError(10051, "Network is unreachable.");
    case WSAEHOSTUNREACH: return MakeSocketError(10065, "No route to host.");
    case WSAECONNRESET: return MakeSocketError(10054, "Connection reset by peer.");
    case WSAECONNABORTED: return MakeSocketError(10053, "Software caused connection abort.");
    case WSAEADDRNOTAVAIL: return MakeSocketError(10049, "Cannot assign requested address.");
    default: return MakeSocketError(systemError, SystemErrorText(static_cast<unsigned long>(systemError)));
  }
}

}  // namespace tarnwell
