#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace tarnwell {

// "Restart Application": starts program anew with the command line the old
// run was started with (its name alone when that is empty), once the old
// run has ended, in the folder and with the environment that the handler
// took over from the program at its start. The new run inherits nothing of
// the handler's. False when it could not be started.
bool StartProgramAnew(HANDLE oldRun, const std::filesystem::path& program, std::wstring commandLine);

}  // namespace tarnwell
