#include "crash/common/CrashRequestCheck.h"

#include <cstring>

namespace tarnwell {

std::optional<CrashRequest> CheckedCrashRequest(std::span<const std::byte> received) {
  CrashRequest request;
  if (received.size() != sizeof request) return std::nullopt;
  std::memcpy(&request, received.data(), sizeof request);
  if (request.magic != kCrashRequestMagic) return std::nullopt;
  request.classNames[sizeof request.classNames - 1] = '\0';
  request.message[sizeof request.message - 1] = '\0';
  return request;
}

}  // namespace tarnwell
