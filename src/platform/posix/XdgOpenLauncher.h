#pragma once

#include <string>

#include "platform/ShellLauncher.h"

namespace tarnwell {

// Opens a file through "xdg-open", found on PATH and started without a shell.
// The started program is not waited for and leaves no zombie behind.
class XdgOpenLauncher : public ShellLauncher {
 public:
  void Open(const std::string& path) override;
};

}  // namespace tarnwell
