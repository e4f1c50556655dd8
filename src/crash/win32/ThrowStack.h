#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// The call stack recorded when thrown was thrown, as module+offset frames,
// innermost first; empty when none is recorded, and once the exception is
// destroyed: the record lives exactly as long as the object.
// Recorded by a wrapper of the C++ runtime's throw (linked with
// -Wl,--wrap=__cxa_throw).
std::vector<std::string> ThrowStackOf(const void* thrown);

// The same stack as return addresses, for the crash handler to unwind names from.
std::vector<std::uint64_t> ThrowAddressesOf(const void* thrown);

}  // namespace tarnwell
