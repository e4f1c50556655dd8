#pragma once

#include <cstdint>
#include <optional>

namespace tarnwell {

// A limit that the environment variable name may shorten, for tests and
// administrators: a whole number above 0 and below standard, in the limit's
// own unit. Anything else (unset, malformed, not shorter) gives nothing, so
// that the standard stands and no setting can lengthen a wait.
std::optional<std::int64_t> ShorterLimitFromEnvironment(const char* name, std::int64_t standard);

}  // namespace tarnwell
