#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "dmApplication/MinisignFormat.h"

namespace tarnwell {

// What a signature must also say of the file, in its trusted comment, so that
// a file the vendor once signed cannot be served under another name (the name
// decides what opens it) nor to roll back to an older firmware.
struct SignatureBinding {
  // The name the download gets: the comment's "file:" must be exactly this.
  std::string fileName;
  // The trusted timestamp of the firmware file accepted last; an older one is
  // refused, the same one (a redownload) is not.
  std::optional<std::uint64_t> acceptedTimestamp;
};

// Checks that signatureText, a minisign signature file in the pre-hashed form,
// was made by key over the file's bytes and over its trusted comment, and that
// the comment names binding.fileName with a timestamp not older than
// binding.acceptedTimestamp. Returns that timestamp when all of them hold.
// Throws EFirmwareVerification for every refusal (malformed, truncated, legacy
// or unsupported signature, another key, another file or an altered trusted
// comment, another file name, an older or missing timestamp, a file that
// changes while it is read), and EFOpenError when the file cannot be opened.
std::uint64_t VerifyFirmwareSignature(const UpdateKey& key, std::string_view signatureText,
                                      const std::filesystem::path& file, const SignatureBinding& binding);

// The same for a file whose BLAKE2b-512 digest was taken while it was written:
// only the signatures are checked, nothing is read.
std::uint64_t VerifyFirmwareDigest(const UpdateKey& key, std::string_view signatureText,
                                   const std::array<std::uint8_t, 64>& fileDigest, const SignatureBinding& binding);

// The same with the key as the base64 line of its .pub file; throws
// EInvalidUpdateKey when that line is not a minisign public key.
std::uint64_t VerifyFirmwareSignature(std::string_view publicKeyBase64, std::string_view signatureText,
                                      const std::filesystem::path& file, const SignatureBinding& binding);

}  // namespace tarnwell
