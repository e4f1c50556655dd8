#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarnwell {

// The call stack recorded on this thread when thrown was thrown, as
// module+offset frames, innermost first; empty when none is recorded.
// Recorded by a wrapper of the C++ runtime's throw (linked with
// -Wl,--wrap=__cxa_throw).
std::vector<std::string> ThrowStackOf(const void* thrown);

// The same stack as return addresses, for the crash handler to unwind names from.
std::vector<std::uint64_t> ThrowAddressesOf(const void* thrown);

// While one lives, this thread's rethrows are the reporter looking at an
// exception (std::rethrow_exception to learn its class), not where it came
// from, and are not recorded.
class ReporterLooking {
 public:
  ReporterLooking() noexcept;
  ~ReporterLooking();
  ReporterLooking(const ReporterLooking&) = delete;
  ReporterLooking& operator=(const ReporterLooking&) = delete;
};

}  // namespace tarnwell
