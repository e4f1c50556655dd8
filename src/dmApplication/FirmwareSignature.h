#pragma once

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "dmApplication/MinisignFormat.h"

namespace tarnwell {

// A legacy ("Ed", minisign -l) signature covers the file's bytes themselves,
// which Ed25519 needs in memory at once; larger files are refused. The default
// pre-hashed form streams the file and has no limit.
inline constexpr std::uint64_t kMaxLegacySignedFileSize = 256ull * 1024 * 1024;

// Checks that signatureText, a minisign signature file, was made by key over
// the file's bytes and over its trusted comment: the algorithm, the key id,
// the signature of the file (pre-hashed with BLAKE2b-512 or legacy) and the
// global signature. Returns normally only when all of them hold.
// Throws EFirmwareVerification for every refusal (malformed, truncated or
// unsupported signature, another key, another file or an altered trusted
// comment, a file that changes while it is read), and EFOpenError when the
// file cannot be opened.
void VerifyFirmwareSignature(const UpdateKey& key, std::string_view signatureText, const std::filesystem::path& file);

// The same with the key as the base64 line of its .pub file; throws
// EInvalidUpdateKey when that line is not a minisign public key.
void VerifyFirmwareSignature(std::string_view publicKeyBase64, std::string_view signatureText,
                             const std::filesystem::path& file);

}  // namespace tarnwell
