#include "dmApplication/RetryPolicy.h"

#include <algorithm>

#include "utils/ShorterLimit.h"

namespace tarnwell {

RetryPolicy RetryPolicyFromEnvironment() {
  RetryPolicy policy;
  if (const auto wait = ShorterLimitFromEnvironment("TARNWELL_RETRY_WAIT_MS", policy.firstWaitMs)) {
    policy.firstWaitMs = static_cast<std::uint32_t>(*wait);
  }
  return policy;
}

bool MayPassOnRetry(const HttpReplyFacts& reply) {
  switch (reply.outcome) {
    case HttpOutcome::NetworkFailure: return true;
    case HttpOutcome::StatusFailure:
      return reply.status == 408 || reply.status == 429 || (reply.status >= 500 && reply.status <= 599);
    default: return false;
  }
}

std::optional<std::uint32_t> WaitBeforeRetry(const RetryPolicy& policy, int attempt, const HttpReplyFacts& reply,
                                             double spread) {
  if (attempt < 1 || attempt >= policy.attempts || !MayPassOnRetry(reply)) return std::nullopt;
  const double doubled = static_cast<double>(policy.firstWaitMs) * static_cast<double>(1u << std::min(attempt - 1, 20));
  const double spreadWait = doubled * (0.9 + 0.2 * std::clamp(spread, 0.0, 1.0));
  std::uint64_t wait = static_cast<std::uint64_t>(spreadWait);
  if (reply.retryAfterSeconds) {
    const std::uint64_t asked = static_cast<std::uint64_t>(std::max<std::int64_t>(0, *reply.retryAfterSeconds)) * 1000;
    // A server that wants more than a minute is down for longer than a user waits.
    if (asked > policy.longestRetryAfterMs) return std::nullopt;
    wait = std::max(wait, asked);
  }
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(wait, UINT32_MAX));
}

}  // namespace tarnwell
