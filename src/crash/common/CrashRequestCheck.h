#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

// A request as the handler received it from the socket: bytes from another
// process, taken only when they are one whole request of this version whose
// kind, front-end, register flag and frame count hold values those fields can
// have. The texts come back NUL-terminated whatever was sent.
std::optional<CrashRequest> CheckedCrashRequest(std::span<const std::byte> received);

}  // namespace tarnwell
