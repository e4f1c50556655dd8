#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "utils/Exception.h"

namespace tarnwell {

// The primitives that firmware signatures are checked with. The rules of the
// signature format live with the workflow; only the arithmetic is here.

// The system's cryptography failed: no verdict on any signature.
TARNWELL_EXCEPTION(ECryptoFailure, Exception);

// False where this build has no implementation; every call then throws
// ECryptoFailure.
bool SignatureCryptoAvailable() noexcept;

// True when signature is the key's Ed25519 signature of message.
// Throws ECryptoFailure.
bool VerifyEd25519(std::span<const std::uint8_t, 32> publicKey, std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message);

// BLAKE2b-512 over bytes handed in pieces. Throws ECryptoFailure.
class Blake2b512 {
 public:
  Blake2b512();
  ~Blake2b512();
  Blake2b512(const Blake2b512&) = delete;
  Blake2b512& operator=(const Blake2b512&) = delete;

  void Update(const char* data, std::size_t size);
  // The digest of everything handed in; the object is spent afterwards.
  std::array<std::uint8_t, 64> Final();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tarnwell
