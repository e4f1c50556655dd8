#pragma once

#include <filesystem>
#include <string>

namespace tarnwell {

// The program's paths are UTF-8 text. A std::filesystem::path made from a
// plain std::string would read it in the system's ANSI code page on Windows.
inline std::filesystem::path PathFromText(const std::string& text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

inline std::string TextFromPath(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace tarnwell
