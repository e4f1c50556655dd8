/*
 * Ties OpenSSL's digest contexts and keys to unique_ptr, so each is freed by its matching
 * function, even when an exception leaves the scope.
 */
#pragma once

#include <openssl/evp.h>

#include <cstddef>
#include <memory>

namespace tarnwell {

// Owners of OpenSSL's handles.
struct DigestContextFree {
  void operator()(EVP_MD_CTX* context) const noexcept { EVP_MD_CTX_free(context); }
};
using DigestContext = std::unique_ptr<EVP_MD_CTX, DigestContextFree>;

struct KeyFree {
  void operator()(EVP_PKEY* key) const noexcept { EVP_PKEY_free(key); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;

}  // namespace tarnwell
