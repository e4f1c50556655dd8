/*
 * Digests a file with MD5, as raw bytes or as text: FirmwareFingerprint passes each byte from
 * Md5DigestOfFile through HexOfByte and lowers the case of the result.
 */
#include "dmApplication/Fingerprint.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>

#include "platform/Md5Digest.h"
#include "platform/FileStream.h"
#include "utils/AsciiText.h"

namespace tarnwell {

std::string Md5DigestOfFile(const std::string& path) {
  FileStream file = FileStream::OpenRead(path);
  // A file that grows meanwhile contributes only what it held at the start.
  std::uint64_t remaining = file.Size();

  Md5Digest digest;
  std::array<char, kDigestBufferSize> buffer{};
  while (remaining > 0) {
    const std::size_t wanted = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
    const std::size_t got = file.Read(buffer.data(), wanted);
    // A file that shrank ends the loop here, and the digest covers just the bytes that were read.
    if (got == 0) break;
    digest.Update(buffer.data(), got);
    remaining -= got;
  }
  return digest.Final();
}

std::string FirmwareFingerprint(const std::string& path) {
  std::string hex;
  for (char byte : Md5DigestOfFile(path)) hex += HexOfByte(static_cast<std::uint8_t>(byte));
  return AsciiLowerCase(hex);
}

std::string HexOfByte(std::uint8_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  // For 0x3C the halves are 3 and 12, which gives "3C".
  return {kDigits[value >> 4], kDigits[value & 0x0F]};
}

}  // namespace tarnwell
