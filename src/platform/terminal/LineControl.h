#pragma once

#include <optional>
#include <string>

namespace tarnwell {

// What a terminal sends to rewrite its current line in place.
struct LineControl {
  std::string ReturnToStart;  // carriage return
  std::string ClearToEnd;     // clear to the end of the line
};

// From the terminfo entry of $TERM for the terminal on fd, padding applied;
// none when the terminal is unknown or cannot clear a line (TERM=dumb).
std::optional<LineControl> QueryLineControl(int fd);

}  // namespace tarnwell
