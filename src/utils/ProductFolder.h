#pragma once

#include <optional>
#include <string>

#include "utils/RegistryView.h"

namespace tarnwell {

// "Dolvin<delim>Tarnwell Updater<delim>": the program's own folder below a
// per-user base folder.
std::string ProductSubfolder();

// The program's per-user folder, where its firmware and its bug reports go:
// ProductSubfolder() under the local application data folder when that
// exists, else under the roaming one; nullopt when neither is recorded.
// Ends in kPathDelim.
std::optional<std::string> ProductFolder(const RegistryView& registry);

}  // namespace tarnwell
