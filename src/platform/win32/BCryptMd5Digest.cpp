// MD5 on Windows' own cryptography (CNG).
#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <memory>
#include <type_traits>

#include "platform/Md5Digest.h"

namespace tarnwell {

namespace {
struct AlgorithmClose {
  void operator()(BCRYPT_ALG_HANDLE handle) const noexcept { ::BCryptCloseAlgorithmProvider(handle, 0); }
};
struct HashDestroy {
  void operator()(BCRYPT_HASH_HANDLE handle) const noexcept { ::BCryptDestroyHash(handle); }
};
constexpr ULONG kMd5Size = 16;
}  // namespace

// Members go in reverse order, so the hash is destroyed before the provider it was created from is
// closed. Keep algorithm declared first.
struct Md5Digest::State {
  std::unique_ptr<void, AlgorithmClose> algorithm;
  std::unique_ptr<void, HashDestroy> hash;
};

Md5Digest::Md5Digest() : state_(std::make_unique<State>()) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  if (!BCRYPT_SUCCESS(::BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_MD5_ALGORITHM, nullptr, 0))) {
    throw EHashError("Cannot start the MD5 digest");
  }
  // Owned before the next call, so a failure to create the hash still closes the provider.
  state_->algorithm.reset(algorithm);
  BCRYPT_HASH_HANDLE hash = nullptr;
  // With no buffer given, CNG allocates the hash object's memory itself, and BCryptDestroyHash
  // frees it.
  if (!BCRYPT_SUCCESS(::BCryptCreateHash(algorithm, &hash, nullptr, 0, nullptr, 0, 0))) {
    throw EHashError("Cannot start the MD5 digest");
  }
  state_->hash.reset(hash);
}

Md5Digest::~Md5Digest() = default;

void Md5Digest::Update(const char* data, std::size_t size) {
  while (size > 0) {
    // The API takes a 32-bit length, so larger data goes in pieces of at most 1 GiB: 2.5 GiB
    // becomes 1, 1 and 0.5. Size 0 makes no call.
    const ULONG chunk = size > 0x40000000 ? 0x40000000 : static_cast<ULONG>(size);
    // BCryptHashData takes a non-const pointer but only reads.
    auto* bytes = reinterpret_cast<PUCHAR>(const_cast<char*>(data));
    if (!BCRYPT_SUCCESS(::BCryptHashData(state_->hash.get(), bytes, chunk, 0))) {
      throw EHashError("Cannot update the MD5 digest");
    }
    data += chunk;
    size -= chunk;
  }
}

// Returns the 16 raw bytes, not hex text. A finished CNG hash takes no more data, so call this
// once, after the last Update.
std::string Md5Digest::Final() {
  std::array<unsigned char, kMd5Size> digest{};
  if (!BCRYPT_SUCCESS(::BCryptFinishHash(state_->hash.get(), digest.data(), kMd5Size, 0))) {
    throw EHashError("Cannot finish the MD5 digest");
  }
  return std::string(reinterpret_cast<const char*>(digest.data()), digest.size());
}

}  // namespace tarnwell
