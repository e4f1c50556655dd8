#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwell {

// The administrator's crash mail configuration file's text, read from the
// open file only when the file may be trusted: a plain file (no link) that
// only the system's administrators may change (on Linux: owned by root or
// the user, writable by its owner alone; on Windows: owned by SYSTEM or the
// Administrators group, and no one else allowed to write it or its rights).
// nullopt when it is missing, unreadable or not to be trusted.
std::optional<std::string> ReadTrustedMailConfig(const std::filesystem::path& file);

}  // namespace tarnwell
