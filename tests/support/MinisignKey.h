#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "TempDir.h"

namespace tarnwell::test {

// A key pair made by the real minisign tool, and signatures made with it.
class MinisignKey {
 public:
  explicit MinisignKey(const std::string& name);

  // The .pub file's base64 line.
  std::string PublicLine() const { return Lines(ReadFile(PublicFile())).at(1); }
  // minisign's own display of the key id, from the .pub file's comment.
  std::string DisplayedId() const {
    const std::string comment = Lines(ReadFile(PublicFile())).at(0);
    return comment.substr(comment.rfind(' ') + 1);
  }
  // The signature file's text for file; legacy: minisign -l; a trusted
  // comment other than minisign's default when one is given.
  std::string Sign(const std::filesystem::path& file, bool legacy, const std::string& trustedComment = "") const;

  static std::vector<std::string> Lines(const std::string& text);

 private:
  std::filesystem::path PublicFile() const { return folder_ / (name_ + ".pub"); }
  std::filesystem::path SecretFile() const { return folder_ / (name_ + ".key"); }
  void Run(const std::vector<std::string>& argv) const;

  TempDir dir_;
  std::filesystem::path folder_;
  std::string name_;
};

}  // namespace tarnwell::test
