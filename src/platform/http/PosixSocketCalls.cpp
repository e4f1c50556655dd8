#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/http/SocketCalls.h"

namespace tarnwell {

const int kConnectionResetError = ECONNRESET;

curl_socket_t OpenStreamSocket(int family, int type, int protocol) noexcept {
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int CloseSocket(curl_socket_t socket) noexcept { return ::close(socket); }

void ShutdownSocket(curl_socket_t socket) noexcept { ::shutdown(socket, SHUT_RDWR); }

EIdSocketError SocketErrorFor(int systemError) {
  switch (systemError) {
    case ECONNREFUSED: return MakeSocketError(10061, "Connection refused.");
    case ETIMEDOUT: return MakeSocketError(10060, "Connection timed out.");
    case ENETUNREACH: return MakeSocketError(10051, "Network is unreachable.");
    case EHOSTUNREACH: return MakeSocketError(10065, "No route to host.");
    case ECONNRESET: return MakeSocketError(10054, "Connection reset by peer.");
    case ECONNABORTED: return MakeSocketError(10053, "Software caused connection abort.");
    case EADDRNOTAVAIL: return MakeSocketError(10049, "Cannot assign requested address.");
    default: return MakeSocketError(systemError, std::string(std::strerror(systemError)) + ".");
  }
}

}  // namespace tarnwell
