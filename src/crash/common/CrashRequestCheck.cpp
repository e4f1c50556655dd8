#include "crash/common/CrashRequestCheck.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tarnwell {

namespace {

// One byte of the request as sent, before it is read as its field's type: a
// bool or an enum holding another value would be undefined to read.
std::uint8_t ByteAt(std::span<const std::byte> received, std::size_t offset) {
  return static_cast<std::uint8_t>(received[offset]);
}

}  // namespace

std::optional<CrashRequest> CheckedCrashRequest(std::span<const std::byte> received) {
  if (received.size() != sizeof(CrashRequest)) return std::nullopt;
  const std::uint8_t kind = ByteAt(received, offsetof(CrashRequest, kind));
  const std::uint8_t frontEnd = ByteAt(received, offsetof(CrashRequest, frontEnd));
  const std::uint8_t hasRegisters = ByteAt(received, offsetof(CrashRequest, hasRegisters));
  if (kind < static_cast<std::uint8_t>(FailureKind::Exception) || kind > static_cast<std::uint8_t>(FailureKind::Freeze))
    return std::nullopt;
  if (frontEnd > static_cast<std::uint8_t>(BoxFrontEnd::Unattended)) return std::nullopt;
  if (hasRegisters > 1) return std::nullopt;

  CrashRequest request;
  std::memcpy(&request, received.data(), sizeof request);
  if (request.magic != kCrashRequestMagic || request.throwFrameCount > kMaxThrowFrames) return std::nullopt;
  request.classNames[sizeof request.classNames - 1] = '\0';
  request.message[sizeof request.message - 1] = '\0';
  return request;
}

}  // namespace tarnwell
