/*
 * Forwards to the system's millisecond tick counter, which wraps after about 49.7 days, and to its
 * Sleep.
 */
#include "platform/win32/TickClock.h"

#include <windows.h>

namespace tarnwell {

std::uint32_t TickClock::GetTickCount() { return ::GetTickCount(); }

void TickClock::Sleep(std::uint32_t milliseconds) { ::Sleep(milliseconds); }

}  // namespace tarnwell
