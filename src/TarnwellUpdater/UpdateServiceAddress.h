#pragma once

#include <string>

namespace tarnwell {

// The update service's base URL, ending in "md5=": the environment variable
// TARNWELL_UPDATE_SERVICE when set and not empty, else the build's setting.
std::string UpdateServiceAddress();

}  // namespace tarnwell
