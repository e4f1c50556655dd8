#pragma once

#include <string>

#include "platform/PrivateFolder.h"

namespace tarnwell {

// Deletes the file at path, read-only files included. Never removes a
// directory. Returns true when the file was deleted; reports every failure
// (missing file, no rights, a directory, a path with a zero byte) by false.
bool ForceDeleteFile(const std::string& path) noexcept;
// The same for the file name in folder, through the folder's handle.
bool ForceDeleteFile(const PrivateFolder& folder, const std::string& name) noexcept;

}  // namespace tarnwell
