#pragma once

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace tarnwell::test {

// Another local user, for the cases where a neighbour on the same machine
// acts against the user under test.
inline constexpr unsigned kNeighbourId = 65534;

// Only root can act as someone else.
inline bool CanActAsNeighbour() { return ::geteuid() == 0; }

// Runs command with sh as the neighbour, without root's groups; true when it
// exits with 0.
inline bool AsNeighbour(const std::string& command) {
  std::string quoted = "'";
  for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  return std::system(("setpriv --reuid=65534 --regid=65534 --clear-groups sh -c " + quoted).c_str()) == 0;
}

// Lets the neighbour reach into folder (it is a temporary folder only root may enter).
inline void LetNeighbourIn(const std::filesystem::path& folder) {
  std::filesystem::permissions(folder, std::filesystem::perms::others_exec | std::filesystem::perms::group_exec,
                               std::filesystem::perm_options::add);
}

}  // namespace tarnwell::test
