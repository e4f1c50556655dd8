#pragma once

#include <optional>
#include <string>

namespace tarnwell {

// What a terminal sends to rewrite the line above the cursor in place.
struct LineControl {
  std::string UpOneLine;      // cursor up
  std::string ReturnToStart;  // carriage return
  std::string ClearToEnd;     // clear to the end of the line
};

// From the terminfo entry of $TERM for the terminal on fd, padding applied;
// none when the terminal is unknown or cannot do all three (TERM=dumb).
std::optional<LineControl> QueryLineControl(int fd);

}  // namespace tarnwell
