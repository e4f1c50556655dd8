#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/PrivateFolder.h"

namespace tarnwell {

// The names of the files in folder that the firmware listing shows, in the
// order the system yields them: plain files only, without links, subfolders
// and hidden files (dot files on Linux; the hidden or system attribute on
// Windows). Empty optional when the folder cannot be listed.
std::optional<std::vector<std::string>> ListPlainFiles(const std::string& folder);
// The same through the folder's handle: an entry swapped for a link is left out.
std::optional<std::vector<std::string>> ListPlainFiles(const PrivateFolder& folder);

}  // namespace tarnwell
