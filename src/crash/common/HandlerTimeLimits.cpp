/*
 * Shortens the standard waiting limits when the environment asks for it.
 */
#include "crash/common/HandlerTimeLimits.h"

#include "utils/ShorterLimit.h"

namespace tarnwell {

HandlerTimeLimits HandlerTimeLimitsFromEnvironment() {
  HandlerTimeLimits limits;
  const auto value = ShorterLimitFromEnvironment("TARNWELL_HANDLER_TIMEOUT_MS", limits.received.count());
  if (!value) return limits;
  const std::chrono::milliseconds shorter(*value);
  // In whole milliseconds: 9000 gives 9000, 9000 and 6000.
  return {shorter, shorter, shorter * 2 / 3};
}

}  // namespace tarnwell
