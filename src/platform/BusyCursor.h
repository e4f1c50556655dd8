#pragma once

namespace tarnwell {

// Shows the hourglass application-wide. Nestable: the hourglass stays until
// the matching outermost EndBusyCursor. When the default cursor is shown on
// entry, a count left over by an unmatched BeginBusyCursor is dropped first.
// GUI thread only. Without a QGuiApplication only the count is kept.
void BeginBusyCursor();

// Undoes one BeginBusyCursor; surplus calls change nothing.
void EndBusyCursor();

// True when our hourglass is not what the application shows.
bool IsDefaultCursorShown();

}  // namespace tarnwell
