#pragma once

#include <string>

namespace tarnwell {

// The call stack of the most recent throw on this thread, as module+offset
// lines, when thrown is the object that throw threw; otherwise empty.
// Recorded by a wrapper of the C++ runtime's throw (linked with
// -Wl,--wrap=__cxa_throw).
std::string ThrowStackOf(const void* thrown);

}  // namespace tarnwell
