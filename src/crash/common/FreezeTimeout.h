#pragma once

#include <chrono>

namespace tarnwell {

// FreezeTimeout, or the shorter time in ms that TARNWELL_FREEZE_TIMEOUT_MS
// gives (for tests and administrators); longer or malformed values are ignored.
std::chrono::milliseconds FreezeTimeoutFromEnvironment();

}  // namespace tarnwell
