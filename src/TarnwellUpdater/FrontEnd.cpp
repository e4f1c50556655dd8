/*
 * Picks the front-end from a plain struct, apart from reading the process, so the choice can run
 * on made-up surroundings.
 */
#include "TarnwellUpdater/FrontEnd.h"

#include <unistd.h>

#include <cstdlib>

namespace tarnwell {

namespace {

bool Set(const char* value) { return value != nullptr && *value != '\0'; }

}  // namespace

FrontEnd ChooseFrontEnd(const FrontEndSurroundings& surroundings) {
  if (Set(surroundings.Display) || Set(surroundings.WaylandDisplay)) return FrontEnd::Desktop;
  if (surroundings.InputIsTerminal || surroundings.OutputIsTerminal) return FrontEnd::Terminal;
  return FrontEnd::Unattended;
}

FrontEndSurroundings CurrentSurroundings() {
  // The getenv pointers refer to the environment itself; a later setenv or unsetenv can invalidate
  // them.
  return {std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY"), isatty(STDIN_FILENO) == 1,
          isatty(STDOUT_FILENO) == 1};
}

}  // namespace tarnwell
