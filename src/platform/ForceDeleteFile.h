#pragma once

#include <string>

namespace tarnwell {

// Deletes the file at path, read-only files included. Never removes a
// directory. Returns true when the file was deleted; reports every failure
// (missing file, no rights, a directory, a path with a zero byte) by false.
bool ForceDeleteFile(const std::string& path) noexcept;

}  // namespace tarnwell
