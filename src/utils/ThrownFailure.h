#pragma once

#include <exception>
#include <utility>

namespace tarnwell {

// The failure as an exception_ptr that went through a throw. The crash
// reporter records the stack at every throw; std::make_exception_ptr makes
// the object without one, and such a failure would be reported without the
// place where it was found. Inlined, so that the recorded stack starts in
// the caller.
template <typename Failure>
[[gnu::always_inline]] inline std::exception_ptr ThrownFailure(Failure failure) noexcept {
  try {
    throw std::move(failure);
  } catch (...) {
    return std::current_exception();
  }
}

}  // namespace tarnwell
