#include "crash/common/HandlerTimeLimits.h"

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace tarnwell {

HandlerTimeLimits HandlerTimeLimitsFromEnvironment() {
  HandlerTimeLimits limits;
  const char* text = std::getenv("TARNWELL_HANDLER_TIMEOUT_MS");
  if (text == nullptr) return limits;
  std::uint32_t value = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, value);
  if (error != std::errc() || stop != end || value == 0 || value >= limits.received.count()) return limits;
  const std::chrono::milliseconds shorter(value);
  return {shorter, shorter, shorter * 2 / 3};
}

}  // namespace tarnwell
