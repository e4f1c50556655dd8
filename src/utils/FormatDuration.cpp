/*
 * Carries whole seconds up through a table of units, then writes each unit from the largest one
 * reached down to seconds, zeros included.
 */
#include "utils/FormatDuration.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace tarnwell {
namespace {

struct Unit {
  std::string_view Word;
  std::int64_t CarryAt;  // 0: never carries further
};

// Smallest first, starting at seconds.
constexpr std::array<Unit, 6> kUnits{{
    {"second", 60},
    {"minute", 60},
    {"hour", 24},
    {"day", 30},
    {"month", 12},
    {"year", 0},
}};

void AppendPair(std::string& out, std::int64_t count, std::string_view word) {
  out += std::to_string(count);
  out += ' ';
  out += word;
  // Negative counts keep the singular word, as 1 does.
  if (count == 0 || count > 1) out += 's';
}

}  // namespace

std::string FormatDuration(std::int64_t ms) {
  std::string out;
  if (ms < 1000) {
    AppendPair(out, ms, "millisecond");
    return out;
  }

  std::array<std::int64_t, kUnits.size()> counts{};
  // The rest below a second is dropped: 1999 ms counts as 1 second.
  counts[0] = ms / 1000;
  std::size_t largest = 0;
  // 3725 seconds become 62 minutes 5 seconds, then 1 hour 2 minutes 5 seconds. The year's CarryAt
  // of 0 stops the loop before it can index past the table.
  while (kUnits[largest].CarryAt != 0 && counts[largest] >= kUnits[largest].CarryAt) {
    counts[largest + 1] = counts[largest] / kUnits[largest].CarryAt;
    counts[largest] %= kUnits[largest].CarryAt;
    ++largest;
  }

  for (std::size_t i = largest + 1; i-- > 0;) {
    if (i != largest) out += ", ";
    AppendPair(out, counts[i], kUnits[i].Word);
  }
  return out;
}

}  // namespace tarnwell
