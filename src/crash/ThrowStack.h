#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tarnwell {

// Call stacks captured when C++ exceptions are thrown. Every throw of the
// process passes through the program's own __cxa_throw, which records the
// return addresses before the C++ runtime starts unwinding, so the report can
// show where an exception came from after every destructor has run.
// Failures made without a throw go through one (utils/ThrownFailure.h).

// Makes sure the capture is linked in and the unwinder is loaded, so the
// first capture does not have to load it. Call once at start-up.
void PrepareThrowStackCapture();

// The stack recorded when the object at thrownObject (the thrown object's
// most-derived address) was thrown, innermost frame first, on whichever
// thread. Empty for nullptr, for an object made without a throw, and once
// the exception is destroyed: the record lives exactly as long as the object.
std::vector<std::uint64_t> ThrowStackOf(const void* thrownObject);

}  // namespace tarnwell
