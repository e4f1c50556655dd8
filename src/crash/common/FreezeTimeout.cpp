/*
 * Turns the configured freeze timeout into a duration, letting a shorter limit from the
 * environment take its place.
 */
#include "crash/common/FreezeTimeout.h"

#include "crash/common/CrashSettings.h"
#include "utils/ShorterLimit.h"

namespace tarnwell {

std::chrono::milliseconds FreezeTimeoutFromEnvironment() {
  const std::chrono::milliseconds standard(crashsettings::FreezeTimeout);
  return std::chrono::milliseconds(
      ShorterLimitFromEnvironment("TARNWELL_FREEZE_TIMEOUT_MS", standard.count()).value_or(standard.count()));
}

}  // namespace tarnwell
