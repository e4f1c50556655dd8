// The freeze time-out the program uses: five minutes unless the environment
// asks for a shorter one.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>

#include "crash/common/FreezeWatch.h"

namespace tarnwell {
namespace {

using std::chrono::milliseconds;

// The variable can only shorten the wait: 299999 is taken as it is, while 900000 gives 300000.
// Zero, a negative number, trailing letters as in "10s" and an empty value also give the full five
// minutes.
TEST(FreezeTimeoutTest, FiveMinutesUnlessTheEnvironmentShortensIt) {
  const struct {
    // No value means the variable is unset, which is a different case from an empty string.
    std::optional<std::string> environment;
    milliseconds expected;
  } cases[] = {
      {std::nullopt, milliseconds(300000)}, {"1000", milliseconds(1000)},     {"299999", milliseconds(299999)},
      {"300000", milliseconds(300000)},     {"900000", milliseconds(300000)}, {"0", milliseconds(300000)},
      {"-5", milliseconds(300000)},         {"10s", milliseconds(300000)},    {"", milliseconds(300000)},
  };
  for (const auto& c : cases) {
    // Each row sets or removes the variable itself, so no value is left over from the row before.
    if (c.environment) {
      ::setenv("TARNWELL_FREEZE_TIMEOUT_MS", c.environment->c_str(), 1);
    } else {
      ::unsetenv("TARNWELL_FREEZE_TIMEOUT_MS");
    }
    EXPECT_EQ(FreezeTimeoutFromEnvironment(), c.expected) << c.environment.value_or("(unset)");
  }
  ::unsetenv("TARNWELL_FREEZE_TIMEOUT_MS");
}

}  // namespace
}  // namespace tarnwell
