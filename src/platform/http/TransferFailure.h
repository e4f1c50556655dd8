#pragma once

#include <cstdint>
#include <exception>

#include "platform/http/CurlTransfer.h"
#include "platform/http/ReplyHead.h"

namespace tarnwell {

// The failure that ends a transfer with outcome, given the reply head read
// so far and the count of body bytes received; null when the transfer ended
// normally (a body that runs until the close ends with the close).
std::exception_ptr TransferFailure(const TransferOutcome& outcome, const ReplyHead& head, std::int64_t bodyBytes);

}  // namespace tarnwell
