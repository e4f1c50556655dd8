#pragma once

#include <string>

#include "utils/Exception.h"

namespace tarnwell {

// The desktop's opener itself could not be started.
TARNWELL_EXCEPTION(ELaunchError, Exception);

// Opens a file with the program the desktop associates with it, without
// waiting for that program. What that program then does is never reported;
// an opener that cannot be started at all throws ELaunchError, since the user
// would otherwise never learn that nothing was opened.
class ShellLauncher {
 public:
  virtual ~ShellLauncher() = default;
  virtual void Open(const std::string& path) = 0;
};

}  // namespace tarnwell
