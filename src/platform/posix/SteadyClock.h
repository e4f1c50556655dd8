#pragma once

#include <cstdint>

#include "platform/Clock.h"

namespace tarnwell {

// The monotonic clock in milliseconds, wrapping as an unsigned 32-bit count.
class SteadyClock : public Clock {
 public:
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace tarnwell
