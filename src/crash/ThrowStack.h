#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

// Call stacks captured when C++ exceptions are thrown. Every throw of the
// process passes through the program's own __cxa_throw, which records the
// return addresses before the C++ runtime starts unwinding, so the report can
// show where an exception came from after every destructor has run.

// Makes sure the capture is linked in and the unwinder is loaded, so the
// first capture does not have to load it. Call once at start-up.
void PrepareThrowStackCapture();

// The stack recorded on this thread when the object at thrownObject (the
// thrown object's most-derived address) was thrown, innermost frame first;
// with nullptr, the stack of this thread's latest throw. Empty when none is
// recorded.
std::vector<std::uint64_t> ThrowStackOf(const void* thrownObject);

}  // namespace tarnwell
