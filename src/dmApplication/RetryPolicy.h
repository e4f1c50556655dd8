#pragma once

#include <cstdint>
#include <optional>

#include "platform/HttpClient.h"

namespace tarnwell {

// When a failed request is tried again, and after how long.
struct RetryPolicy {
  // Every try of one request, the first included.
  int attempts = 5;
  // The wait before the second try; each later one waits twice as long.
  std::uint32_t firstWaitMs = 2000;
  // A server's Retry-After is honoured up to this; a longer one ends the tries.
  std::uint32_t longestRetryAfterMs = 60000;
};

// The standard policy, with the first wait shortened by TARNWELL_RETRY_WAIT_MS
// (below the standard only), so that tests need not wait for real.
RetryPolicy RetryPolicyFromEnvironment();

// Whether a request that ended so may succeed when tried again: a network
// failure, or a status of 5xx, 408 or 429. Never a cancel, another status,
// a refused reply or a failure of the caller's own (the disk, the folder).
bool MayPassOnRetry(const HttpReplyFacts& reply);

// The wait before the next try, after the try numbered attempt (from 1)
// ended as reply, or none when there is to be no next try. spread, in [0, 1),
// moves the wait by up to a tenth either way, so that many programs cut off
// together do not all come back at the same moment.
std::optional<std::uint32_t> WaitBeforeRetry(const RetryPolicy& policy, int attempt, const HttpReplyFacts& reply,
                                             double spread);

}  // namespace tarnwell
