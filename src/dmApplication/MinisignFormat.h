#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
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

// Only the pre-hashed form ("ED", minisign's default): the algorithm bytes are
// covered by no signature, so a legacy ("Ed", minisign -l) label on a genuine
// pre-hashed signature would make its 64-byte BLAKE2b digest pass as a file.
struct MinisignSignature {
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
// Throws EFirmwareVerification when it is malformed, too large, in the legacy
// form, or uses another algorithm.
MinisignSignature ParseMinisignSignature(std::string_view text);

// What minisign writes into a trusted comment by default, tab-separated:
// "timestamp:<unix seconds>\tfile:<file name>" (0.11 adds "\thashed"). A field
// that is missing, given twice or (the timestamp) not a plain number is empty.
struct TrustedCommentFields {
  std::optional<std::uint64_t> timestamp;
  std::optional<std::string> fileName;
};
TrustedCommentFields ParseTrustedComment(std::string_view comment);

}  // namespace tarnwell
