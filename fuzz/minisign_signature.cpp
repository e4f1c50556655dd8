// A minisign signature file, parsed and verified against one fixed key and
// one fixed file: only the genuine signature of that file may pass.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "FuzzCheck.h"
#include "dmApplication/FirmwareSignature.h"
#include "dmApplication/FirmwareVerificationError.h"
#include "dmApplication/MinisignFormat.h"
#include "dmApplication/WorkflowErrors.h"

using tarnwell::fuzz::Require;

namespace {

std::string ReadWhole(const char* path) {
  std::ifstream in(path, std::ios::binary);
  Require(in.good(), "the fixed signature pair is readable");
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const tarnwell::SignatureBinding kBinding{"dolvin-firmware-2.0.bin", std::nullopt};

bool Verifies(const tarnwell::UpdateKey& key, std::string_view text) {
  try {
    tarnwell::VerifyFirmwareSignature(key, text, TARNWELL_FUZZ_SIGNED_FILE, kBinding);
    return true;
  } catch (const tarnwell::EFirmwareVerification&) {
    return false;
  }
}

// The fixed pair; it must verify, or the target would pass by refusing everything.
struct Genuine {
  tarnwell::UpdateKey key = tarnwell::ParseUpdateKey(TARNWELL_FUZZ_KEY);
  std::string text = ReadWhole(TARNWELL_FUZZ_SIGNATURE);
  tarnwell::MinisignSignature signature = tarnwell::ParseMinisignSignature(text);
  Genuine() { Require(Verifies(key, text), "the genuine signature verifies"); }
};

bool SameSignature(const tarnwell::MinisignSignature& a, const tarnwell::MinisignSignature& b) {
  return a.keyId == b.keyId && a.signature == b.signature && a.trustedComment == b.trustedComment &&
         a.globalSignature == b.globalSignature;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Read once for the whole run: the pair never changes.
  static const Genuine genuine;
  const std::string_view text = tarnwell::fuzz::Bytes(data, size);

  // The key line's parser gets the input too.
  try {
    tarnwell::ParseUpdateKey(text);
  } catch (const tarnwell::EInvalidUpdateKey&) {
  }
  tarnwell::ParseTrustedComment(text);

  std::optional<tarnwell::MinisignSignature> parsed;
  try {
    parsed = tarnwell::ParseMinisignSignature(text);
  } catch (const tarnwell::EFirmwareVerification&) {
  }
  const bool verified = Verifies(genuine.key, text);
  Require(!verified || parsed, "what verifies has parsed");
  Require(!verified || SameSignature(*parsed, genuine.signature), "only the genuine signature verifies");
  return 0;
}
