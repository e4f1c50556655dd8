#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tarnwell {

// The bytes this user may still write on the file system that holds folder;
// nothing when the system cannot tell.
std::optional<std::uint64_t> FreeBytesOf(const std::string& folder) noexcept;

}  // namespace tarnwell
