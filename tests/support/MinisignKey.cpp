#include "MinisignKey.h"

#include <gtest/gtest.h>

#include <sstream>

#include "ChildProcess.h"

namespace tarnwell::test {

MinisignKey::MinisignKey(const std::string& name) : folder_(dir_.Path()), name_(name) {
  Run({"minisign", "-G", "-W", "-p", PublicFile().string(), "-s", SecretFile().string()});
}

std::string MinisignKey::Sign(const std::filesystem::path& file, bool legacy, const std::string& trustedComment) const {
  const auto signature = folder_ / "signature.minisig";
  std::vector<std::string> argv{"minisign",         "-S", "-s",         SecretFile().string(), "-x",
                                signature.string(), "-m", file.string()};
  if (legacy) argv.push_back("-l");
  if (!trustedComment.empty()) argv.insert(argv.end(), {"-t", trustedComment});
  Run(argv);
  return ReadFile(signature);
}

std::vector<std::string> MinisignKey::Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

void MinisignKey::Run(const std::vector<std::string>& argv) const {
  ChildProcess tool(argv, folder_ / "minisign.log");
  ASSERT_EQ(tool.Wait(), 0) << ReadFile(folder_ / "minisign.log");
}

}  // namespace tarnwell::test
