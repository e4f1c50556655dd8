// The signature table's check run by the Windows build's verify-signature.exe
// under wine: keys and signatures come from minisign on this side.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProcess.h"
#include "MinisignKey.h"
#include "SignatureCheck.h"
#include "TempDir.h"

namespace tarnwell::test {

namespace {

// An absolute Linux path as wine's Z: drive shows it.
std::string WinePath(const std::filesystem::path& path) {
  std::string text = "Z:" + std::filesystem::absolute(path).string();
  for (char& c : text) c = c == '/' ? '\\' : c;
  return text;
}

}  // namespace

SignatureVerdict RunSignatureCheck(const std::string& key, const std::string& signature,
                                   const std::filesystem::path& file, const SignatureBinding& binding) {
  TempDir temp;
  const auto signatureFile = temp.WriteFile("signature.minisig", signature);
  std::vector<std::string> argv{
      "wine", TARNWELL_VERIFY_SIGNATURE_EXE, key, WinePath(signatureFile), WinePath(file), binding.fileName};
  if (binding.acceptedTimestamp) argv.push_back(std::to_string(*binding.acceptedTimestamp));
  const auto log = temp.Path() / "verify.log";
  const int status = ChildProcess(argv, log).Wait();
  // Wine may add lines of its own; the verdict is the program's one line.
  for (std::string& line : MinisignKey::Lines(ReadFile(log))) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (status == 0 && line.starts_with("accepted ")) return {};
    const auto colon = line.find(": ");
    if (status == 1 && line.starts_with("E") && colon != std::string::npos) {
      return {line.substr(0, colon), line.substr(colon + 2)};
    }
  }
  ADD_FAILURE() << "verify-signature.exe ended with " << status << ": " << ReadFile(log);
  return {"no verdict", ""};
}

}  // namespace tarnwell::test
