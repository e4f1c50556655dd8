#include "platform/http/HttpTimeLimits.h"

#include <charconv>
#include <cstdlib>
#include <cstring>

namespace tarnwell {

HttpTimeLimits HttpTimeLimitsFromEnvironment() {
  HttpTimeLimits limits;
  const char* text = std::getenv("TARNWELL_HTTP_STALL_S");
  if (text == nullptr) return limits;
  std::chrono::seconds::rep value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value <= 0 || value >= limits.stall.count()) return limits;
  limits.stall = std::chrono::seconds(value);
  return limits;
}

}  // namespace tarnwell
