#pragma once

#include <chrono>

namespace tarnwell {

// How long a transfer waits before it gives up.
struct HttpTimeLimits {
  // Resolving the host and connecting to it (or to the proxy).
  std::chrono::milliseconds connect{30000};
  // No byte at all from the peer; libcurl measures this in whole seconds.
  std::chrono::seconds stall{60};
  // The whole of a text GET (the update query), however slowly its bytes
  // come; 0 for none. A stream GET, which the user can cancel, has no such limit.
  std::chrono::milliseconds wholeQuery{120000};
};

// The standard limits, with the stall shortened by TARNWELL_HTTP_STALL_S
// (whole seconds below the standard) so that tests need not wait a minute;
// any other value leaves the standard.
HttpTimeLimits HttpTimeLimitsFromEnvironment();

}  // namespace tarnwell
