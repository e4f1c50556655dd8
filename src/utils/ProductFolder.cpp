/*
 * Picks the per-user base folder from the registry and appends the program's own subfolder to it.
 */
#include "utils/ProductFolder.h"

#include "utils/ShellFolders.h"

namespace tarnwell {

std::string ProductSubfolder() { return std::string("Dolvin") + kPathDelim + "Tarnwell Updater" + kPathDelim; }

std::optional<std::string> ProductFolder(const RegistryView& registry) {
  const TShellFolderKind base = ShellFolderExists(TShellFolderKind::sfLocalAppData, registry)
                                    ? TShellFolderKind::sfLocalAppData
                                    : TShellFolderKind::sfAppData;
  const std::string baseFolder = GetShellFolder(base, registry);
  // Without this check the result would be a relative path, resolved against the current
  // directory.
  if (baseFolder.empty()) return std::nullopt;
  return baseFolder + ProductSubfolder();
}

}  // namespace tarnwell
