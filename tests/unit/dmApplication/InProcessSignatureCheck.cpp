#include "SignatureCheck.h"

namespace tarnwell::test {

SignatureVerdict RunSignatureCheck(const std::string& key, const std::string& signature,
                                   const std::filesystem::path& file, const SignatureBinding& binding) {
  try {
    VerifyFirmwareSignature(key, signature, file, binding);
    return {};
  } catch (const Exception& e) {
    return {e.ClassName(), e.Message()};
  }
}

}  // namespace tarnwell::test
