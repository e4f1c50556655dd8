#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dmApplication/FirmwareVerificationError.h"

namespace tarnwell {

// minisign's text formats: the public key's base64 line and the four-line
// signature file. Parsing checks form only; no cryptography happens here.

using MinisignKeyId = std::array<std::uint8_t, 8>;

// An Ed25519 public key with the id that minisign gave it.
struct UpdateKey {
  MinisignKeyId keyId{};
  std::array<std::uint8_t, 32> publicKey{};
};

// The key from the base64 line of a minisign .pub file (the second line, alone,
// without blanks or line end). Throws EInvalidUpdateKey.
UpdateKey ParseUpdateKey(std::string_view base64Line);

enum class SignedContent {
  kBlake2bOfFile,  // "ED": the default since minisign 0.8, any file size
  kWholeFile,      // "Ed": legacy (minisign -l)
};

struct MinisignSignature {
  SignedContent content = SignedContent::kBlake2bOfFile;
  MinisignKeyId keyId{};
  std::array<std::uint8_t, 64> signature{};
  // The text after "trusted comment: ", without its line end.
  std::string trustedComment;
  // Over signature followed by trustedComment.
  std::array<std::uint8_t, 64> globalSignature{};
};

// A signature file is a few hundred bytes; minisign caps the trusted comment
// at 8 KiB. Anything larger is refused unread.
inline constexpr std::size_t kMaxSignatureFileSize = 16 * 1024;

// The signature file's text as minisign writes it (LF or CRLF line ends).
// Throws EFirmwareVerification when it is malformed, too large, or uses
// another algorithm.
MinisignSignature ParseMinisignSignature(std::string_view text);

}  // namespace tarnwell
