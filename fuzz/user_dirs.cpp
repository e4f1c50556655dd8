// The XDG user-dirs.dirs file, read for the shell folders.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "platform/registry/XdgRegistryView.h"

using tarnwell::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(tarnwell::fuzz::Bytes(data, size));
  const std::string home = "/home/user";
  for (const auto& [name, path] : tarnwell::ParseUserDirs(text, home)) {
    Require(!name.empty(), "every folder has a name");
    Require(!path.empty() && path.front() == '/', "every folder is an absolute path");
    Require(path.find('\n') == std::string::npos, "one line gives one path");
  }
  // Without a usable home, nothing may be placed relative to it.
  for (const auto& [name, path] : tarnwell::ParseUserDirs(text, "")) {
    Require(!path.empty() && path.front() == '/', "every folder is an absolute path");
  }
  return 0;
}
