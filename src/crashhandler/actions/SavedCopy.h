#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwell {

// Writes text to file, the copy of a report that the user chose to save,
// readable by the user alone whatever a replaced file allowed: a report
// tells about the user's machine. nullopt when written, else why not.
std::optional<std::string> WriteSavedCopy(const std::filesystem::path& file, const std::string& text);

}  // namespace tarnwell
