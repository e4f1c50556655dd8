#include "platform/FreeSpace.h"

#include <sys/statvfs.h>

namespace tarnwell {

std::optional<std::uint64_t> FreeBytesOf(const std::string& folder) noexcept {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return std::nullopt;
  // f_bavail, not f_bfree: the blocks kept for root are not this user's.
  return static_cast<std::uint64_t>(info.f_bavail) * info.f_frsize;
}

}  // namespace tarnwell
