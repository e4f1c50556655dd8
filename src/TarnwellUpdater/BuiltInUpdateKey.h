#pragma once

#include <optional>
#include <string>

namespace tarnwell {

// The vendor's minisign public key (the base64 line of its .pub file) that
// this build carries, from the CMake cache variable TARNWELL_UPDATE_KEY;
// nothing for a build without a key. Deliberately build-time only: nothing at
// run time can replace the key or switch the check off.
std::optional<std::string> BuiltInUpdateKey();

}  // namespace tarnwell
