#pragma once

#include <cstdint>

namespace tarnwell {

// Millisecond tick counter that wraps as an unsigned 32-bit value, and sleep.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual std::uint32_t GetTickCount() = 0;
  virtual void Sleep(std::uint32_t milliseconds) = 0;
};

}  // namespace tarnwell
