#pragma once

#include "platform/Clock.h"

namespace tarnwell {

// The system's tick counter (GetTickCount) and Sleep.
class TickClock : public Clock {
 public:
  std::uint32_t GetTickCount() override;
  void Sleep(std::uint32_t milliseconds) override;
};

}  // namespace tarnwell
