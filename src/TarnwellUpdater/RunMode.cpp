#include "TarnwellUpdater/RunMode.h"

#include <algorithm>
#include <string_view>

namespace tarnwell {

namespace {

char AsciiLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

}  // namespace

RunMode SelectRunMode(const std::vector<std::string>& parameters) {
  if (!parameters.empty() && EqualsIgnoringAsciiCase(parameters.front(), "/silentcheck")) return RunMode::Silent;
  return RunMode::Interactive;
}

}  // namespace tarnwell
