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

namespace tarnwell {

namespace {

[[noreturn]] void LibraryFailed() { throw EFirmwareVerification("the signature library failed"); }

// The system's cryptography, its failures told as a refusal of the file.
template <typename Call>
auto Crypto(Call call) -> decltype(call()) {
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

constexpr std::uint64_t kNoLimit = UINT64_MAX;

[[noreturn]] void TooLargeForLegacy() {
  throw EFirmwareVerification("the file is larger than the " + std::to_string(kMaxLegacySignedFileSize >> 20) +
                              " MiB that a legacy signature may cover; sign it without minisign -l");
}

// Hands the file's bytes to consume in blocks. Reads until the end rather than
// to the size at open, then compares: what was checked must be all the file holds.
void ReadWholeFile(const std::filesystem::path& path, std::uint64_t maxSize,
                   const std::function<void(const char*, std::size_t, std::uint64_t)>& consume) {
  FileStream file = FileStream::OpenRead(path.string());
  const std::uint64_t sizeAtOpen = file.Size();
  if (sizeAtOpen > maxSize) TooLargeForLegacy();
  std::vector<char> buffer(kDigestBufferSize);
  std::uint64_t total = 0;
  while (const std::size_t got = file.Read(buffer.data(), buffer.size())) {
    total += got;
    if (total > maxSize) TooLargeForLegacy();
    consume(buffer.data(), got, sizeAtOpen);
  }
  if (total != file.Size()) throw EFirmwareVerification("the file changed or could not be read while it was checked");
}

std::array<std::uint8_t, 64> Blake2bOfFile(const std::filesystem::path& path) {
  std::optional<Blake2b512> digest;
  Crypto([&] { digest.emplace(); });
  ReadWholeFile(path, kNoLimit, [&](const char* data, std::size_t size, std::uint64_t) {
    Crypto([&] { digest->Update(data, size); });
  });
  return Crypto([&] { return digest->Final(); });
}

std::vector<std::uint8_t> ContentOfFile(const std::filesystem::path& path) {
  std::vector<std::uint8_t> content;
  ReadWholeFile(path, kMaxLegacySignedFileSize, [&](const char* data, std::size_t size, std::uint64_t sizeAtOpen) {
    if (content.empty()) content.reserve(static_cast<std::size_t>(sizeAtOpen));
    content.insert(content.end(), data, data + size);
  });
  return content;
}

}  // namespace

void VerifyFirmwareSignature(const UpdateKey& key, std::string_view signatureText, const std::filesystem::path& file) {
  RequireSignatureCrypto();
  const MinisignSignature signature = ParseMinisignSignature(signatureText);
  if (signature.keyId != key.keyId) throw EFirmwareVerification("the signature was made with another key");

  bool fileMatches = false;
  if (signature.content == SignedContent::kBlake2bOfFile) {
    fileMatches = Ed25519Verify(key, signature.signature, Blake2bOfFile(file));
  } else {
    fileMatches = Ed25519Verify(key, signature.signature, ContentOfFile(file));
  }
  if (!fileMatches) throw EFirmwareVerification("the signature does not match the file");

  std::vector<std::uint8_t> signedComment(signature.signature.begin(), signature.signature.end());
  signedComment.insert(signedComment.end(), signature.trustedComment.begin(), signature.trustedComment.end());
  if (!Ed25519Verify(key, signature.globalSignature, signedComment)) {
    throw EFirmwareVerification("the trusted comment does not match its signature");
  }
}

void VerifyFirmwareSignature(std::string_view publicKeyBase64, std::string_view signatureText,
                             const std::filesystem::path& file) {
  RequireSignatureCrypto();
  VerifyFirmwareSignature(ParseUpdateKey(publicKeyBase64), signatureText, file);
}

}  // namespace tarnwell
