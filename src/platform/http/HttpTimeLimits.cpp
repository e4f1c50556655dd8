#include "platform/http/HttpTimeLimits.h"

#include "utils/ShorterLimit.h"

namespace tarnwell {

HttpTimeLimits HttpTimeLimitsFromEnvironment() {
  HttpTimeLimits limits;
  if (const auto value = ShorterLimitFromEnvironment("TARNWELL_HTTP_STALL_S", limits.stall.count())) {
    limits.stall = std::chrono::seconds(*value);
  }
  return limits;
}

}  // namespace tarnwell
