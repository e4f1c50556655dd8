#pragma once

#include "platform/ShellLauncher.h"

namespace tarnwell {

// Opens a file with the shell verb "open" and SW_SHOWNORMAL, with no parent
// window, parameters or working folder. The shell's result is not examined:
// what it does with the file, a missing association included, is its own.
class ShellExecuteLauncher : public ShellLauncher {
 public:
  void Open(const std::string& path) override;
};

}  // namespace tarnwell
