// The transfer's stall limit: a minute unless the environment asks for a
// shorter one; never none.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "platform/http/HttpTimeLimits.h"

namespace tarnwell {
namespace {

using std::chrono::seconds;

TEST(HttpTimeLimitsTest, AMinuteOfStallUnlessTheEnvironmentShortensIt) {
  // nullopt stands for an unset variable. Whole numbers from 1 to 59 shorten the limit; "3600" is
  // capped at 60, and zero, negative, fractional or empty text falls back to 60 as well.
  const struct {
    std::optional<std::string> environment;
    seconds expected;
  } cases[] = {
      {std::nullopt, seconds(60)}, {"1", seconds(1)},     {"59", seconds(59)},
      {"60", seconds(60)},         {"3600", seconds(60)}, {"0", seconds(60)},
      {"-1", seconds(60)},         {"1.5", seconds(60)},  {"", seconds(60)},
  };
  for (const auto& c : cases) {
    // The environment outlives each round, so the unset case has to remove the variable
    // explicitly.
    if (c.environment) {
      ::setenv("TARNWELL_HTTP_STALL_S", c.environment->c_str(), 1);
    } else {
      ::unsetenv("TARNWELL_HTTP_STALL_S");
    }
    const HttpTimeLimits limits = HttpTimeLimitsFromEnvironment();
    EXPECT_EQ(limits.stall, c.expected) << c.environment.value_or("(unset)");
    // The variable may change the stall limit only; the other limits keep their defaults.
    EXPECT_EQ(limits.connect, HttpTimeLimits{}.connect);
    EXPECT_EQ(limits.wholeQuery, HttpTimeLimits{}.wholeQuery);
  }
  ::unsetenv("TARNWELL_HTTP_STALL_S");
}

}  // namespace
}  // namespace tarnwell
