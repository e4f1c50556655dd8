#pragma once

#include <windows.h>

#include <string>

namespace tarnwell {

// A control's text as UTF-8, its line ends as "\n".
std::string WindowTextOf(HWND control);

}  // namespace tarnwell
