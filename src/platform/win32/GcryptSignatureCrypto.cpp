// Windows has no Ed25519 of its own: libgcrypt, linked statically, does the
// arithmetic.
#include <gcrypt.h>

#include <algorithm>
#include <memory>

#include "platform/SignatureCrypto.h"

namespace tarnwell {

namespace {

[[noreturn]] void LibraryFailed() { throw ECryptoFailure("the signature library failed"); }

// libgcrypt must be told its version and that set-up is over before any other
// call, once per process; the function-local static makes that once and
// thread-safe.
void Initialise() {
  static const bool ready = [] {
    if (!gcry_check_version(GCRYPT_VERSION)) return false;
    // Nothing secret is held: only public keys and digests.
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
    return true;
  }();
  if (!ready) LibraryFailed();
}

struct SexpRelease {
  void operator()(gcry_sexp_t sexp) const noexcept { gcry_sexp_release(sexp); }
};
using Sexp = std::unique_ptr<gcry_sexp, SexpRelease>;

Sexp Build(const char* format, auto... args) {
  gcry_sexp_t sexp = nullptr;
  if (gcry_sexp_build(&sexp, nullptr, format, args...) != 0) LibraryFailed();
  return Sexp(sexp);
}

struct DigestClose {
  void operator()(gcry_md_hd_t digest) const noexcept { gcry_md_close(digest); }
};

}  // namespace

bool SignatureCryptoAvailable() noexcept { return true; }

bool VerifyEd25519(std::span<const std::uint8_t, 32> publicKey, std::span<const std::uint8_t, 64> signature,
                   std::span<const std::uint8_t> message) {
  Initialise();
  const auto length = [](auto bytes) { return static_cast<int>(bytes.size()); };
  const Sexp key =
      Build("(public-key (ecc (curve Ed25519) (flags eddsa) (q %b)))", length(publicKey), publicKey.data());
  const Sexp value = Build("(sig-val (eddsa (r %b) (s %b)))", 32, signature.data(), 32, signature.data() + 32);
  // Ed25519 hashes internally with SHA-512; libgcrypt wants that said.
  const Sexp data = Build("(data (flags eddsa) (hash-algo sha512) (value %b))", length(message), message.data());
  const gcry_error_t verdict = gcry_pk_verify(value.get(), data.get(), key.get());
  switch (gcry_err_code(verdict)) {
    case GPG_ERR_NO_ERROR: return true;
    // The library could not judge: no verdict either way.
    case GPG_ERR_ENOMEM:
    case GPG_ERR_NOT_IMPLEMENTED:
    case GPG_ERR_NOT_SUPPORTED:
    case GPG_ERR_PUBKEY_ALGO:
    case GPG_ERR_DIGEST_ALGO:
    case GPG_ERR_UNKNOWN_CURVE: LibraryFailed();
    // A bad signature, or bytes that are no point or scalar at all: both
    // mean the signature does not hold, as any other Ed25519 would say.
    default: return false;
  }
}

struct Blake2b512::State {
  std::unique_ptr<gcry_md_handle, DigestClose> digest;
};

Blake2b512::Blake2b512() {
  Initialise();
  gcry_md_hd_t digest = nullptr;
  if (gcry_md_open(&digest, GCRY_MD_BLAKE2B_512, 0) != 0) LibraryFailed();
  state_ = std::make_unique<State>(State{decltype(State::digest)(digest)});
}

Blake2b512::~Blake2b512() = default;

void Blake2b512::Update(const char* data, std::size_t size) { gcry_md_write(state_->digest.get(), data, size); }

std::array<std::uint8_t, 64> Blake2b512::Final() {
  const unsigned char* value = gcry_md_read(state_->digest.get(), GCRY_MD_BLAKE2B_512);
  if (value == nullptr || gcry_md_get_algo_dlen(GCRY_MD_BLAKE2B_512) != 64) LibraryFailed();
  std::array<std::uint8_t, 64> digest{};
  std::copy(value, value + digest.size(), digest.begin());
  return digest;
}

}  // namespace tarnwell
