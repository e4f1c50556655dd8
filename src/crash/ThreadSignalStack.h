#pragma once

#include <cstddef>

namespace tarnwell {

// Alternate signal stacks for every thread of the process. A fatal signal
// handler needs one: after a stack overflow the thread's own stack has no
// room left. The executable's pthread_create stands in for the C library's
// (exported, like __cxa_throw), so the threads of the program, of libcurl's
// resolver and of the toolkit alike get theirs before their first
// instruction, and give it back when they end.

inline constexpr std::size_t kAlternateSignalStackSize = 256 * 1024;

// Makes sure the stand-in is linked in and finds the C library's own. Call
// once at start-up, before any thread is started.
void PrepareThreadSignalStacks();

}  // namespace tarnwell
