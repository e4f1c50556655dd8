#pragma once

#include <windows.h>

#include <optional>
#include <string>
#include <string_view>

namespace tarnwell {

// What the program hands its crash handler on the command line: its own
// process, the pipe ends to read requests from and to answer on, and its
// own command line as it was started, for a restart:
//   "HANDLER" PROGRAM_HANDLE REQUEST_HANDLE REPLY_HANDLE PROGRAM_COMMAND_LINE
// The handles are decimal; the program's command line runs to the end,
// exactly as the program got it (empty when it was left out).
struct HandlerArguments {
  HANDLE program = nullptr;
  HANDLE requests = nullptr;
  HANDLE replies = nullptr;
  std::wstring programCommandLine;
};

std::wstring HandlerCommandLine(const std::wstring& handler, HANDLE program, HANDLE requests, HANDLE replies,
                                std::wstring_view programCommandLine);

// nullopt unless commandLine has that shape.
std::optional<HandlerArguments> ParseHandlerArguments(std::wstring_view commandLine);

}  // namespace tarnwell
