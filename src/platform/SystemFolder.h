#pragma once

#include <string>

namespace tarnwell {

// The folder of the system's own programs, ending in the path separator;
// "" when the system does not say.
std::string GetSystemFolder();

}  // namespace tarnwell
