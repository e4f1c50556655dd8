#include "platform/posix/SteadyClock.h"

#include <chrono>
#include <thread>

namespace tarnwell {

std::uint32_t SteadyClock::GetTickCount() {
  const auto since = std::chrono::steady_clock::now().time_since_epoch();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  // Keeping the low 32 bits is the wrap-around the callers expect.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ms));
}

void SteadyClock::Sleep(std::uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace tarnwell
