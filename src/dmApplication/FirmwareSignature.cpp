#include "dmApplication/FirmwareSignature.h"

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "dmApplication/Fingerprint.h"
#include "platform/FileStream.h"
#include "platform/SignatureCrypto.h"
#include "utils/MessageQuote.h"

namespace tarnwell {

namespace {

[[noreturn]] void LibraryFailed() { throw EFirmwareVerification("the signature library failed"); }

// The system's cryptography, its failures told as a refusal of the file.
template <typename Call>
auto Crypto(Call call) -> decltype(call()) {
  // Only ECryptoFailure is translated; other exceptions, such as running out of memory, pass
  // through as they are.
  try {
    return call();
  } catch (const ECryptoFailure&) {
    LibraryFailed();
  }
}

bool Ed25519Verify(const UpdateKey& key, std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message) {
  return Crypto([&] { return VerifyEd25519(key.publicKey, signature, message); });
}

// A build without the cryptography refuses every file before reading anything.
void RequireSignatureCrypto() {
  if (!SignatureCryptoAvailable()) throw EFirmwareVerification("this build cannot check signatures");
}

// Hands the file's bytes to consume in blocks. Reads until the end rather than
// to the size at open, then compares: what was checked must be all the file holds.
void ReadWholeFile(const std::filesystem::path& path, const std::function<void(const char*, std::size_t)>& consume) {
  FileStream file = FileStream::OpenRead(path.string());
  std::vector<char> buffer(kDigestBufferSize);
  std::uint64_t total = 0;
  while (const std::size_t got = file.Read(buffer.data(), buffer.size())) {
    total += got;
    consume(buffer.data(), got);
  }
  // If reading stops after 65,536 bytes of a 100,000-byte file, the totals differ and the file is
  // refused, rather than a digest of its first part being used.
  if (total != file.Size()) throw EFirmwareVerification("the file changed or could not be read while it was checked");
}

std::array<std::uint8_t, 64> Blake2bOfFile(const std::filesystem::path& path) {
  // The optional puts off construction until it can run inside Crypto, so a failing constructor is
  // reported like any other library failure.
  std::optional<Blake2b512> digest;
  Crypto([&] { digest.emplace(); });
  ReadWholeFile(path, [&](const char* data, std::size_t size) { Crypto([&] { digest->Update(data, size); }); });
  return Crypto([&] { return digest->Final(); });
}

// The trusted comment, once its signature holds, against what this download must be.
std::uint64_t CheckBinding(std::string_view trustedComment, const SignatureBinding& binding) {
  const TrustedCommentFields fields = ParseTrustedComment(trustedComment);
  if (!fields.fileName) throw EFirmwareVerification("the trusted comment names no file (file:)");
  if (*fields.fileName != binding.fileName) {
    throw EFirmwareVerification("the signature is for another file, " + QuoteForMessage(*fields.fileName));
  }
  if (!fields.timestamp) throw EFirmwareVerification("the trusted comment carries no timestamp (timestamp:)");
  // An equal timestamp passes, so the same firmware can be downloaded again: after 1000 was
  // accepted, 1000 and 1001 pass and 999 is refused. Without a record this check is skipped.
  if (binding.acceptedTimestamp && *fields.timestamp < *binding.acceptedTimestamp) {
    throw EFirmwareVerification("the file was signed before the firmware file accepted last (timestamp " +
                                std::to_string(*fields.timestamp) + ", accepted last " +
                                std::to_string(*binding.acceptedTimestamp) + ")");
  }
  return *fields.timestamp;
}

// Parsed and matched to the key before anything of the file is read.
MinisignSignature SignatureByKey(const UpdateKey& key, std::string_view signatureText) {
  RequireSignatureCrypto();
  MinisignSignature signature = ParseMinisignSignature(signatureText);
  if (signature.keyId != key.keyId) throw EFirmwareVerification("the signature was made with another key");
  return signature;
}

std::uint64_t CheckSignatures(const UpdateKey& key, const MinisignSignature& signature,
                              const std::array<std::uint8_t, 64>& fileDigest, const SignatureBinding& binding) {
  if (!Ed25519Verify(key, signature.signature, fileDigest)) {
    throw EFirmwareVerification("the signature does not match the file");
  }

  std::vector<std::uint8_t> signedComment(signature.signature.begin(), signature.signature.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (!Ed25519Verify(key, signature.globalSignature, signedComment)) {
    throw EFirmwareVerification("the trusted comment does not match its signature");
  }
  return CheckBinding(signature.trustedComment, binding);
}

}  // namespace

std::uint64_t VerifyFirmwareSignature(const UpdateKey& key, std::string_view signatureText,
                                      const std::filesystem::path& file, const SignatureBinding& binding) {
  const MinisignSignature signature = SignatureByKey(key, signatureText);
  return CheckSignatures(key, signature, Blake2bOfFile(file), binding);
}

std::uint64_t VerifyFirmwareDigest(const UpdateKey& key, std::string_view signatureText,
                                   const std::array<std::uint8_t, 64>& fileDigest, const SignatureBinding& binding) {
  return CheckSignatures(key, SignatureByKey(key, signatureText), fileDigest, binding);
}

std::uint64_t VerifyFirmwareSignature(std::string_view publicKeyBase64, std::string_view signatureText,
                                      const std::filesystem::path& file, const SignatureBinding& binding) {
  // Asked before the key is parsed, so that a build without cryptography says so instead of
  // complaining about the key.
  RequireSignatureCrypto();
  return VerifyFirmwareSignature(ParseUpdateKey(publicKeyBase64), signatureText, file, binding);
}

}  // namespace tarnwell
