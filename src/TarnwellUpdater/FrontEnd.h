#pragma once

namespace tarnwell {

// Where the dialogs go. Chosen once at the start; the workflow never knows.
enum class FrontEnd {
  Desktop,     // windows on the display
  Terminal,    // text on the terminal the program runs in
  Unattended,  // no display and no terminal (a scheduler): nobody to ask
};

struct FrontEndSurroundings {
  const char* Display = nullptr;         // $DISPLAY
  const char* WaylandDisplay = nullptr;  // $WAYLAND_DISPLAY
  bool InputIsTerminal = false;
  bool OutputIsTerminal = false;
};

// A display (a non-empty DISPLAY or WAYLAND_DISPLAY) wins; else a terminal on
// standard input or output; else nobody is there.
FrontEnd ChooseFrontEnd(const FrontEndSurroundings& surroundings);

// The surroundings of this process.
FrontEndSurroundings CurrentSurroundings();

}  // namespace tarnwell
