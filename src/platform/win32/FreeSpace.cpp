#include "platform/FreeSpace.h"

#include <windows.h>

#include "platform/win32/WideText.h"

namespace tarnwell {

std::optional<std::uint64_t> FreeBytesOf(const std::string& folder) noexcept {
  try {
    ULARGE_INTEGER available{};
    // The caller's share, which quotas may make smaller than the volume's.
    if (!GetDiskFreeSpaceExW(WideFromText(folder).c_str(), &available, nullptr, nullptr)) return std::nullopt;
    return available.QuadPart;
  } catch (...) {
    return std::nullopt;
  }
}

}  // namespace tarnwell
