#pragma once

#include <filesystem>
#include <string>

#include "dmApplication/FirmwareSignature.h"

namespace tarnwell::test {

// How the signature table reaches the check: in this process, or in the
// Windows build under wine, so that both builds' cryptography meets the same
// keys and signatures.
struct SignatureVerdict {
  std::string className;  // empty: accepted
  std::string message;
};

SignatureVerdict RunSignatureCheck(const std::string& key, const std::string& signature,
                                   const std::filesystem::path& file, const SignatureBinding& binding);

}  // namespace tarnwell::test
