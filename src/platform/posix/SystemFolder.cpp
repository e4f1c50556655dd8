#include "platform/SystemFolder.h"

namespace tarnwell {

std::string GetSystemFolder() {
  // Where a Linux system keeps its own programs (/bin is a link to it on
  // Debian).
  return "/usr/bin/";
}

}  // namespace tarnwell
