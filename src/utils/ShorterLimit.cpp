/*
 * Parses an environment variable strictly and passes the number on only when it tightens the given
 * limit.
 */
#include "utils/ShorterLimit.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tarnwell {

std::optional<std::int64_t> ShorterLimitFromEnvironment(const char* name, std::int64_t standard) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  std::int64_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  // Comparing stop with end refuses trailing text, as in "30s"; a number too large arrives as an
  // error.
  if (error != std::errc() || stop != end || value <= 0 || value >= standard) return std::nullopt;
  return value;
}

}  // namespace tarnwell
