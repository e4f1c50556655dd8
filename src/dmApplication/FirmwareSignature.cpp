#include "dmApplication/FirmwareSignature.h"

#include <openssl/evp.h>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "dmApplication/Fingerprint.h"
#include "dmApplication/OpenSslHandles.h"
#include "platform/system/FileStream.h"

namespace tarnwell {

namespace {

[[noreturn]] void LibraryFailed() { throw EFirmwareVerification("the signature library failed"); }

bool Ed25519Verify(const UpdateKey& key, std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message) {
  const Key publicKey(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.publicKey.data(),
                                                  key.publicKey.size()));
  const DigestContext context(EVP_MD_CTX_new());
  // Ed25519 hashes internally: no digest of our own.
  if (!publicKey || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1) {
    LibraryFailed();
  }
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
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
  const DigestContext context(EVP_MD_CTX_new());
  if (!context || EVP_DigestInit_ex(context.get(), EVP_blake2b512(), nullptr) != 1) LibraryFailed();
  ReadWholeFile(path, kNoLimit, [&](const char* data, std::size_t size, std::uint64_t) {
    if (EVP_DigestUpdate(context.get(), data, size) != 1) LibraryFailed();
  });
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 || length != digest.size()) LibraryFailed();
  return digest;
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
  VerifyFirmwareSignature(ParseUpdateKey(publicKeyBase64), signatureText, file);
}

}  // namespace tarnwell
