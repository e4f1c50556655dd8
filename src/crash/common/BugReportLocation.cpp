/*
 * Works out the folders a bug report may be saved in, with the executable's own folder first, and
 * finds the running executable through /proc.
 */
#include "crash/common/BugReportLocation.h"

#include <system_error>

#include "utils/ProductFolder.h"

namespace tarnwell {

std::vector<std::filesystem::path> BugReportFolders(const std::filesystem::path& executable,
                                                    const RegistryView& registry) {
  std::vector<std::filesystem::path> folders{executable.parent_path()};
  // With no per-user folder known, the list holds the executable's folder alone.
  if (auto perUser = PerUserFolder(registry)) folders.push_back(std::move(*perUser));
  return folders;
}

std::optional<std::filesystem::path> PerUserFolder(const RegistryView& registry) {
  const auto folder = ProductFolder(registry);
  if (!folder) return std::nullopt;
  // Without the final separator, as callers join and show it.
  return std::filesystem::path(*folder).parent_path();
}

std::filesystem::path OwnExecutable() {
  std::error_code ec;
  auto path = std::filesystem::read_symlink("/proc/self/exe", ec);
  // An unreadable link gives an empty path instead of an exception.
  return ec ? std::filesystem::path() : path;
}

}  // namespace tarnwell
