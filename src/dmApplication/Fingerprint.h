#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "dmApplication/WorkflowErrors.h"

namespace tarnwell {

// One buffer, so any file is digested in constant memory. 32 KiB rather than
// 4 KiB: at 4 KiB the read calls alone cost more than an eighth of the time.
inline constexpr std::size_t kDigestBufferSize = 32768;

// The MD5 digest of a file as 16 raw bytes. Reads through one 32 KiB
// buffer up to the size the file had when opened; a failed read ends reading.
// Throws EFOpenError when the file cannot be opened.
std::string Md5DigestOfFile(const std::string& path);

// Two upper-case hexadecimal digits, high half first.
std::string HexOfByte(std::uint8_t value);

// The file's MD5 digest as 32 lower-case hexadecimal digits.
std::string FirmwareFingerprint(const std::string& path);

}  // namespace tarnwell
