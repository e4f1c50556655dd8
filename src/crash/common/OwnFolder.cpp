/*
 * Opens a folder that belongs to the user alone and creates files inside it through its
 * descriptor, not its path.
 */
#include "crash/common/OwnFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace tarnwell {

UniqueFd OpenOwnFolder(const std::filesystem::path& folder) {
  std::error_code ignored;
  std::filesystem::create_directories(folder.parent_path(), ignored);
  ::mkdir(folder.c_str(), 0700);
  UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!dir) return dir;
  struct stat info {};
  // The checks use the open descriptor, so they hold for the very directory returned, even if the
  // path is changed meanwhile.
  const bool own = ::fstat(dir.Get(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid() &&
                   (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  return own ? std::move(dir) : UniqueFd(-1);
}

UniqueFd ReplaceWithOwnFile(int dir, const std::string& name) {
  // A slash would let the name reach outside dir.
  if (name.empty() || name.find('/') != std::string::npos) return UniqueFd(-1);
  ::unlinkat(dir, name.c_str(), 0);
  // O_EXCL makes this fail if the name has reappeared since the unlink.
  return UniqueFd(::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
}

}  // namespace tarnwell
