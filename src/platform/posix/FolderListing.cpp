#include "platform/FolderListing.h"

#include <filesystem>
#include <system_error>

#include "utils/PathText.h"

namespace tarnwell {

std::optional<std::vector<std::string>> ListPlainFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  const std::string where = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  std::error_code ec;
  fs::directory_iterator entries(where.empty() ? fs::path(".") : PathFromText(where), ec);
  if (ec) return std::nullopt;

  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::directory_entry& entry = *entries;
    std::string name = TextFromPath(entry.path().filename());
    std::error_code statusError;
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(statusError) || entry.is_symlink(statusError)) {
      continue;
    }
    names.push_back(std::move(name));
  }
  if (ec) return std::nullopt;
  return names;
}

}  // namespace tarnwell
