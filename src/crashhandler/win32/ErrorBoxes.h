#pragma once

#include <windows.h>

#include <functional>
#include <string>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

class BoxActions;
struct CrashBoxContent;

// The buttons of the handler's boxes.
enum BoxButtonId : int {
  kMailButton = 101,
  kSaveButton,
  kShowButton,
  kContinueButton,
  kRestartButton,
  kCloseButton,
  kOkButton,
};

// What the two boxes below show.
CrashBoxContent ErrorBoxContent(const std::string& title, const std::string& message, const std::string& report);
CrashBoxContent SimpleBoxContent(const std::string& title, const std::string& message);

// The full box: the message, the six buttons of the configuration
// ("Continue Application" focused), and the bug report, hidden until "Show
// Bug Report" opens it inside the box. "Mail Bug Report" and "Save Bug
// Report" run actions and show the report as it stands afterwards (without
// actions they do nothing). Esc and the close box count as Continue; so does
// the program's end meanwhile, which closes the box. boxShown runs once the
// box is on screen. Throws when the box cannot be shown.
UserChoice RunErrorBox(const std::string& title, const std::string& message, const std::string& report,
                       BoxActions* actions, HANDLE program, const std::function<void()>& boxShown);

// The simple box of filter group 1: the message, the executable's name as
// its title, and the single button "&OK"; it too closes when the program ends.
void RunSimpleBox(const std::string& title, const std::string& message, HANDLE program,
                  const std::function<void()>& boxShown);

}  // namespace tarnwell
