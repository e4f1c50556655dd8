#include "crash/common/BugReportLocation.h"

#include <system_error>

#include "utils/ShellFolders.h"

namespace tarnwell {

std::vector<std::filesystem::path> BugReportFolders(const std::filesystem::path& executable,
                                                    const RegistryView& registry) {
  std::vector<std::filesystem::path> folders{executable.parent_path()};
  if (auto perUser = PerUserFolder(registry)) folders.push_back(std::move(*perUser));
  return folders;
}

std::optional<std::filesystem::path> PerUserFolder(const RegistryView& registry) {
  const TShellFolderKind base = ShellFolderExists(TShellFolderKind::sfLocalAppData, registry)
                                    ? TShellFolderKind::sfLocalAppData
                                    : TShellFolderKind::sfAppData;
  const std::string baseFolder = GetShellFolder(base, registry);
  if (baseFolder.empty()) return std::nullopt;
  return std::filesystem::path(baseFolder + "Dolvin/Tarnwell Updater");
}

std::filesystem::path OwnExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  return ec ? std::filesystem::path() : path;
}

}  // namespace tarnwell
