// The hourglass on Windows. Windows has no application-wide screen cursor:
// this module keeps one (the VCL's Screen.Cursor), the cursor is set at once,
// and the program's windows show it while the mouse is over them.
#include "platform/BusyCursor.h"

#include <windows.h>

namespace tarnwell {
namespace {

// The application's screen cursor and the nesting depth of BeginBusyCursor;
// GUI thread only, so no lock. Module-wide because the screen cursor is.
bool hourglassShown = false;
int busyCount = 0;

}  // namespace

bool IsDefaultCursorShown() { return !hourglassShown; }

void BeginBusyCursor() {
  if (IsDefaultCursorShown()) busyCount = 0;
  hourglassShown = true;
  ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  ++busyCount;
}

void EndBusyCursor() {
  if (busyCount <= 0) return;
  --busyCount;
  if (busyCount == 0) {
    hourglassShown = false;
    ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  }
}

}  // namespace tarnwell
