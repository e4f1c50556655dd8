#pragma once

#include <cstdint>

namespace tarnwell {

// An open file of the platform: a descriptor on Linux, a HANDLE's value on
// Windows. -1 is "none" on both (INVALID_HANDLE_VALUE is -1).
#ifdef _WIN32
using NativeFile = std::intptr_t;
#else
using NativeFile = int;
#endif
inline constexpr NativeFile kNoFile = -1;

// The system's error code for a folder where a file was expected.
extern const int kFolderInTheWayError;

}  // namespace tarnwell
