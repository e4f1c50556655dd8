#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwell::contactfile {

// The file I/O of ContactMemory, per platform: the named file in folder,
// which must be the user's own (on Linux, checked as OwnFolder says).

// The file's text when it is a plain file of the user's; nullopt otherwise.
std::optional<std::string> Read(const std::filesystem::path& folder, const char* name);
// Replaces the file by text at once (written beside it, then renamed over
// it), readable by the user alone; false when it could not be.
bool Write(const std::filesystem::path& folder, const char* name, const std::string& text);
void Remove(const std::filesystem::path& folder, const char* name);

}  // namespace tarnwell::contactfile
