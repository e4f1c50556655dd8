#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

// English text of a millisecond count, largest unit first, e.g.
// "1 hour, 0 minutes, 0 seconds". Below one second (and for every negative
// count) the text is the count in milliseconds. Months are 30 days, years
// 12 such months. Never throws for any input.
std::string FormatDuration(std::int64_t ms);

}  // namespace tarnwell
