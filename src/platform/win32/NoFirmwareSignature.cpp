// Windows offers no Ed25519 of its own, and this program hand-writes no
// cryptography: a Windows build is configured without an update key and so
// never asks for a check. Should it ever be asked, it refuses the file.
#include "dmApplication/FirmwareSignature.h"

namespace tarnwell {

void VerifyFirmwareSignature(const UpdateKey& /*key*/, std::string_view /*signatureText*/,
                             const std::filesystem::path& /*file*/) {
  throw EFirmwareVerification("this build cannot check signatures");
}

void VerifyFirmwareSignature(std::string_view /*publicKeyBase64*/, std::string_view /*signatureText*/,
                             const std::filesystem::path& /*file*/) {
  throw EFirmwareVerification("this build cannot check signatures");
}

}  // namespace tarnwell
