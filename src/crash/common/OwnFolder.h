#pragma once

#include <filesystem>

#include "crash/common/UniqueFd.h"

namespace tarnwell {

// folder opened as one of the user's own: made owner only when missing (its
// parents as the umask says), never through a link, owned by the user and
// writable by no one else. -1 otherwise; what lies inside is then not used.
UniqueFd OpenOwnFolder(const std::filesystem::path& folder);

// A fresh file name in dir, written owner only and never through a link:
// whatever was there under that name goes first. -1 when it cannot be made.
UniqueFd ReplaceWithOwnFile(int dir, const std::string& name);

}  // namespace tarnwell
