#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tarnwell {

// The text that "--help" or "--version" as the first parameter asks for: the
// usage, or "tarnwell-updater <version>". Nothing for any other parameters,
// which then select a run mode as SelectRunMode says.
std::optional<std::string> InformationRequested(const std::vector<std::string>& parameters);

}  // namespace tarnwell
