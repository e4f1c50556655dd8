/*
 * Wraps the POSIX socket calls and translates errno values into Windows socket codes, so that
 * failures read the same whichever system reports them.
 */
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "platform/SocketCalls.h"

namespace tarnwell {

const int kConnectionResetError = ECONNRESET;

curl_socket_t OpenStreamSocket(int family, int type, int protocol) noexcept {
  // Setting close-on-exec in the same call leaves no moment in which another thread could start a
  // program that inherits the socket.
  return ::socket(family, type | SOCK_CLOEXEC, protocol);
}

int CloseSocket(curl_socket_t socket) noexcept { return ::close(socket); }

void ShutdownSocket(curl_socket_t socket) noexcept { ::shutdown(socket, SHUT_RDWR); }

SocketError SocketErrorFor(int systemError) {
  switch (systemError) {
    case ECONNREFUSED: return {10061, "Connection refused."};
    case ETIMEDOUT: return {10060, "Connection timed out."};
    case ENETUNREACH: return {10051, "Network is unreachable."};
    case EHOSTUNREACH: return {10065, "No route to host."};
    case ECONNRESET: return {10054, "Connection reset by peer."};
    case ECONNABORTED: return {10053, "Software caused connection abort."};
    case EADDRNOTAVAIL: return {10049, "Cannot assign requested address."};
    // Codes without a counterpart above keep the system's own number and text, with a full stop
    // added to match the others.
    default: return {systemError, std::string(std::strerror(systemError)) + "."};
  }
}

}  // namespace tarnwell
