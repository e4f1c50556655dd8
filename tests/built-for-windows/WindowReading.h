#pragma once

#include <windows.h>

#include <string>

#include "crashhandler/win32/ScreenImage.h"

namespace tarnwell::test {

// What a screen reader is told of a window and of each of its controls, as
// the system's accessibility layer answers (AccessibleObjectFromWindow on
// each window's client area): a line each, the window first, then its
// controls in their order, "role | name | description | states | value".
// States are the system's words, "focusable" left out as every control is.
std::string HeardOf(HWND window);

// The accessible name of window's control that has the focus, and
// " expanded" when it says it is; "none" when none of them has it.
std::string FocusedName(HWND window);

// The window's client area as it is drawn now: the controls within it too,
// not the frame, which on some desktops the window manager draws.
ScreenImage PictureOf(HWND window);

// The accessible names of the window's controls that say they are the
// default (what Enter presses), or "none".
std::string DefaultsOf(HWND window);

// How many of the system's message icons (information, question, warning,
// error) the picture shows, at any of the sizes the system draws them.
int IconsIn(const ScreenImage& picture);

}  // namespace tarnwell::test
