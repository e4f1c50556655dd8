#pragma once

#include <string>

namespace tarnwell {

// Opens a file with the program the desktop associates with it, without
// waiting for that program. The outcome is never reported.
class ShellLauncher {
 public:
  virtual ~ShellLauncher() = default;
  virtual void Open(const std::string& path) noexcept = 0;
};

}  // namespace tarnwell
