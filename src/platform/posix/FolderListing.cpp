/*
 * Lists the names of regular files in a folder, given either by path or by an open PrivateFolder.
 * Both forms leave out links, subfolders and names that start with a dot, and return the names
 * unsorted. An empty list means nothing matched; nullopt means the folder could not be opened.
 */
#include "platform/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <system_error>

#include "utils/PathText.h"

namespace tarnwell {

std::optional<std::vector<std::string>> ListPlainFiles(const std::string& folder) {
  namespace fs = std::filesystem;
  // "/data/" becomes "/data", but "/" alone must stay, or it would turn into the current folder.
  const std::string where = folder.size() > 1 && folder.back() == '/' ? folder.substr(0, folder.size() - 1) : folder;
  std::error_code ec;
  fs::directory_iterator entries(where.empty() ? fs::path(".") : PathFromText(where), ec);
  if (ec) return std::nullopt;

  std::vector<std::string> names;
  for (; entries != fs::directory_iterator(); entries.increment(ec)) {
    const fs::directory_entry& entry = *entries;
    std::string name = TextFromPath(entry.path().filename());
    std::error_code statusError;
    // is_regular_file follows links, so links need their own test. An entry whose status cannot be
    // read is skipped.
    if (name.empty() || name.front() == '.' || !entry.is_regular_file(statusError) || entry.is_symlink(statusError)) {
      continue;
    }
    names.push_back(std::move(name));
  }
  // A failed increment also ends the loop, so a partial list is told from a whole one only here.
  if (ec) return std::nullopt;
  return names;
}

std::optional<std::vector<std::string>> ListPlainFiles(const PrivateFolder& folder) {
  // The listing reads its own descriptor, so the folder's stays where it is.
  const int fd = ::openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  // Once fdopendir succeeds, closedir closes the descriptor as well; only after a failure must it
  // be closed by hand.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(fd), ::closedir);
  if (!dir) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name.empty() || name.front() == '.') continue;
    struct stat info {};
    // The entry is looked up through the folder's handle, not its path. Files that vanished since
    // readdir are skipped.
    if (::fstatat(folder.Handle(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) continue;
    names.push_back(std::move(name));
  }
  return names;
}

}  // namespace tarnwell
