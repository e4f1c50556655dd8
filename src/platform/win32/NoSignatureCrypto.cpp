// Windows offers no Ed25519 of its own, and this program hand-writes no
// cryptography: a Windows build is configured without an update key and so
// never asks for a check. Should it ever be asked, it refuses.
#include "platform/SignatureCrypto.h"

namespace tarnwell {

namespace {

[[noreturn]] void Unavailable() { throw ECryptoFailure("this build cannot check signatures"); }

}  // namespace

struct Blake2b512::State {};

bool SignatureCryptoAvailable() noexcept { return false; }

bool VerifyEd25519(std::span<const std::uint8_t, 32> /*publicKey*/, std::span<const std::uint8_t, 64> /*signature*/,
                   std::span<const std::uint8_t> /*message*/) {
  Unavailable();
}

Blake2b512::Blake2b512() { Unavailable(); }

Blake2b512::~Blake2b512() = default;

void Blake2b512::Update(const char* /*data*/, std::size_t /*size*/) { Unavailable(); }

std::array<std::uint8_t, 64> Blake2b512::Final() { Unavailable(); }

}  // namespace tarnwell
