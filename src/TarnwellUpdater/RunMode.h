#pragma once

#include <string>
#include <vector>

namespace tarnwell {

enum class RunMode { Interactive, Silent };

// Only the first parameter counts: "/silentcheck" in any ASCII letter case
// selects the silent run, everything else the interactive run.
RunMode SelectRunMode(const std::vector<std::string>& parameters);

}  // namespace tarnwell
