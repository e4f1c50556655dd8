#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "utils/RegistryView.h"

namespace tarnwell {

// Where the bug report file may go, in order: the executable's folder, then
// the program's per-user folder ("Dolvin/Tarnwell Updater/" under the same
// base as the firmware folder). An installed program's folder is not
// writable for its user, and reports must not be lost there.
std::vector<std::filesystem::path> BugReportFolders(const std::filesystem::path& executable,
                                                    const RegistryView& registry);

// The program's per-user folder, "Dolvin/Tarnwell Updater" under the same
// base as the firmware folder; nullopt when no base folder is known.
std::optional<std::filesystem::path> PerUserFolder(const RegistryView& registry);

// The running program's own executable.
std::filesystem::path OwnExecutable();

}  // namespace tarnwell
