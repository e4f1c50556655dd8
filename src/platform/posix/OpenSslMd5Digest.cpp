/*
 * Computes an MD5 digest piecewise with OpenSSL. The constructor starts the one context, Update
 * feeds it in order, and Final ends it; nothing starts it again, so Final comes once and last.
 * Each failed step throws EHashError.
 */
#include <openssl/evp.h>

#include <array>
#include <memory>

#include "platform/Md5Digest.h"

namespace tarnwell {

struct Md5Digest::State {
  struct Free {
    void operator()(EVP_MD_CTX* handle) const noexcept { EVP_MD_CTX_free(handle); }
  };
  // May be null when memory runs out; the constructor checks it before use.
  std::unique_ptr<EVP_MD_CTX, Free> context{EVP_MD_CTX_new()};
};

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {
  if (!state_->context || EVP_DigestInit_ex(state_->context.get(), EVP_md5(), nullptr) != 1) {
    throw EHashError("Cannot start the MD5 digest");
  }
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Update(const char* data, std::size_t size) {
  if (EVP_DigestUpdate(state_->context.get(), data, size) != 1) throw EHashError("Cannot update the MD5 digest");
}

std::string Md5Digest::Final() {
  std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
  unsigned int length = 0;
  if (EVP_DigestFinal_ex(state_->context.get(), digest.data(), &length) != 1) {
    throw EHashError("Cannot finish the MD5 digest");
  }
  // The result is the 16 raw bytes, not hex, and may contain zeros, hence the explicit length.
  return std::string(reinterpret_cast<const char*>(digest.data()), length);
}

}  // namespace tarnwell
