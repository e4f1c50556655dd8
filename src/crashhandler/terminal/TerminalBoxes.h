#pragma once

#include <string>

#include "crash/common/CrashRequest.h"

namespace tarnwell {

class TerminalReportActions;
class TerminalSession;

// The full box as a numbered choice of its six buttons, "Continue
// Application" taken by Enter. "Show Bug Report" prints the report, and
// Mail and Save run their assistants; each comes back to the choice.
// Ctrl+C, Esc or the end of input count as Continue, as the window's close
// box does.
UserChoice RunTerminalErrorBox(TerminalSession& terminal, const std::string& title, const std::string& message,
                               TerminalReportActions& actions);

// The simple box: the title, the message and the single "&OK".
void RunTerminalSimpleBox(TerminalSession& terminal, const std::string& title, const std::string& message);

}  // namespace tarnwell
