/*
 * Checks how a count of milliseconds is spelled out, with a row on each side of the points where a
 * larger unit takes over. Below one second the milliseconds are shown; from there on they are
 * dropped and the text runs from the largest non-zero unit down to seconds, zeros included.
 */
#include "utils/FormatDuration.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace tarnwell {
namespace {

struct DurationCase {
  std::int64_t Ms;
  const char* Text;
};

TEST(FormatDuration, RendersEveryUnitBoundary) {
  // Months are a fixed 30 days and years 12 such months, so 2592000000 ms is one month and a year
  // is 360 days, 31104000000 ms. Nothing is rounded up: 1999 ms is still "1 second". Negative
  // values are not split into units and keep the singular, even for -1000.
  const DurationCase cases[] = {
      {0, "0 milliseconds"},
      {1, "1 millisecond"},
      {2, "2 milliseconds"},
      {999, "999 milliseconds"},
      {1000, "1 second"},
      {1500, "1 second"},
      {1999, "1 second"},
      {2000, "2 seconds"},
      {59999, "59 seconds"},
      {60000, "1 minute, 0 seconds"},
      {61000, "1 minute, 1 second"},
      {119000, "1 minute, 59 seconds"},
      {3599999, "59 minutes, 59 seconds"},
      {3600000, "1 hour, 0 minutes, 0 seconds"},
      {3661000, "1 hour, 1 minute, 1 second"},
      {7322000, "2 hours, 2 minutes, 2 seconds"},
      {86399999, "23 hours, 59 minutes, 59 seconds"},
      {86400000, "1 day, 0 hours, 0 minutes, 0 seconds"},
      {90061000, "1 day, 1 hour, 1 minute, 1 second"},
      {2591999999, "29 days, 23 hours, 59 minutes, 59 seconds"},
      {2592000000, "1 month, 0 days, 0 hours, 0 minutes, 0 seconds"},
      {2678461000, "1 month, 1 day, 0 hours, 1 minute, 1 second"},
      {31103999999, "11 months, 29 days, 23 hours, 59 minutes, 59 seconds"},
      {31104000000, "1 year, 0 months, 0 days, 0 hours, 0 minutes, 0 seconds"},
      {31190461000, "1 year, 0 months, 1 day, 0 hours, 1 minute, 1 second"},
      {62208000000, "2 years, 0 months, 0 days, 0 hours, 0 minutes, 0 seconds"},
      {std::numeric_limits<std::int64_t>::max(), "296533308 years, 9 months, 17 days, 7 hours, 12 minutes, 55 seconds"},
      {-1, "-1 millisecond"},
      {-1000, "-1000 millisecond"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036854775808 millisecond"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Ms);
    EXPECT_EQ(FormatDuration(c.Ms), c.Text);
  }
}

}  // namespace
}  // namespace tarnwell
