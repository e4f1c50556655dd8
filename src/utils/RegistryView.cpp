/*
 * Brings registry key paths to one form for comparing.
 */
#include "utils/RegistryView.h"

#include <algorithm>

namespace tarnwell {

std::string CanonicalRegistryPath(std::string_view path) {
  const auto first = path.find_first_not_of('\\');
  if (first == std::string_view::npos) return {};
  // Inner separators stay: "\A\B\" has its first name character at 1 and its last at 3, leaving
  // "A\B".
  path = path.substr(first, path.find_last_not_of('\\') - first + 1);
  std::string out(path);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
  return out;
}

}  // namespace tarnwell
