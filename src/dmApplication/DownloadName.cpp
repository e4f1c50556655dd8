#include "dmApplication/DownloadName.h"

#include <algorithm>
#include <cstdio>

#include "dmApplication/TApplicationData.h"
#include "utils/UrlDecode.h"

namespace tarnwell {

namespace {

bool IsControl(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u < 0x20 || u == 0x7F;
}

bool IsSafeFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) { return c == '/' || c == '\\' || IsControl(c); });
}

// The reply as the error message shows it, with unprintable bytes escaped.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (IsControl(c)) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(c)));
      out += escaped;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace

std::string DownloadFileName(const std::string& reply) {
  std::string path = reply;
  std::replace(path.begin(), path.end(), '/', '\\');
  const auto cut = path.find_last_of("\\:");
  const std::string encoded = cut == std::string::npos ? path : path.substr(cut + 1);
  std::string name = UrlDecode(encoded);
  // The reply comes from outside; a decoded separator or dot name would let
  // it write or delete outside the firmware folder.
  if (!IsSafeFileName(name)) {
    throw EInvalidDownloadName("The update reply \"" + Printable(reply) + "\" names no usable file (\"" +
                               Printable(name) + "\")");
  }
  return name;
}

}  // namespace tarnwell
