/*
 * Checks Ed25519 signatures and computes BLAKE2b-512 digests with OpenSSL. The check is a single
 * call over the whole message; the digest is fed in pieces, from constructor through Update to one
 * closing Final. Library failures throw ECryptoFailure.
 */
#include <openssl/evp.h>

#include "platform/SignatureCrypto.h"
#include "platform/posix/OpenSslHandles.h"

namespace tarnwell {

namespace {

[[noreturn]] void LibraryFailed() { throw ECryptoFailure("the signature library failed"); }

}  // namespace

bool SignatureCryptoAvailable() noexcept { return true; }

bool VerifyEd25519(std::span<const std::uint8_t, 32> publicKey, std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message) {
  // The raw 32 bytes are the key itself, without any encoding around them. A null result is caught
  // below.
  const Key key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, publicKey.data(), publicKey.size()));
  const DigestContext context(EVP_MD_CTX_new());
  // Ed25519 hashes internally: no digest of our own.
  if (!key || !context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) {
    LibraryFailed();
  }
  // Anything but 1, negative error results included, counts as not verified. Only a failed setup
  // throws.
  return EVP_DigestVerify(context.get(), signature.data(), signature.size(), message.data(), message.size()) == 1;
}

struct Blake2b512::State {
  DigestContext context;
};

Blake2b512::Blake2b512() : state_(std::make_unique<State>(State{DigestContext(EVP_MD_CTX_new())})) {
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_blake2b512(), nullptr) != 1) LibraryFailed();
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::Update(const char* data, std::size_t size) {
  if (EVP_DigestUpdate(state_->context.get(), data, size) != 1) LibraryFailed();
}

std::array<std::uint8_t, 64> Blake2b512::Final() {
  std::array<std::uint8_t, 64> digest{};
  unsigned int length = 0;
  // The length check makes sure that all 64 bytes were written, so no zero filling can pass as
  // part of the digest.
  if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1 || length != digest.size()) {
    LibraryFailed();
  }
  return digest;
}

}  // namespace tarnwell
