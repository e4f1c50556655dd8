/*
 * Opens folders that only the current user may change and keeps them open by descriptor. Open and
 * OpenSub both go through OpenChecked, which creates a missing folder and throws EUnsafeFolder for
 * an unsuitable one; nullopt means it could not be opened or made. The object owns the descriptor
 * and closes it.
 */
#include "platform/PrivateFolder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tarnwell {

namespace {

// A slash at the end would make the system follow a link there despite O_NOFOLLOW. "/" alone
// stays.
std::string WithoutTrailingSlash(const std::string& path) {
  return path.size() > 1 && path.back() == '/' ? path.substr(0, path.size() - 1) : path;
}

[[noreturn]] void Refuse(const std::string& folder, const std::string& what) {
  throw EUnsafeFolder("Cannot use folder \"" + AbsolutePathForMessage(WithoutTrailingSlash(folder)) + "\": " + what);
}

// Opens name in dir (AT_FDCWD: relative to the current folder), creating it
// owner only when missing, and checks what was opened. -1 with errno set
// when it neither exists nor can be made.
int OpenChecked(int dir, const std::string& name, const std::string& shownPath) {
  ::mkdirat(dir, name.c_str(), 0700);
  int fd = -1;
  do {
    // The result of mkdirat is not needed: a folder that already exists is fine, and this open
    // shows whether there is one.
    fd = ::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // fstatat may overwrite errno, and the caller is promised the error of the open.
    const int error = errno;
    struct stat entry {};
    if (::fstatat(dir, name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) == 0) {
      if (S_ISLNK(entry.st_mode)) Refuse(shownPath, "it is a link");
      if (!S_ISDIR(entry.st_mode)) Refuse(shownPath, "it is not a folder");
    }
    errno = error;
    return -1;
  }
  struct stat info {};
  // The checks from here on ask the descriptor, so they hold for the very folder that was opened.
  // Refuse throws and nothing owns fd yet, so it is closed first.
  if (::fstat(fd, &info) != 0 || !S_ISDIR(info.st_mode)) {
    ::close(fd);
    Refuse(shownPath, "it is not a folder");
  }
  if (info.st_uid != ::geteuid()) {
    ::close(fd);
    Refuse(shownPath, "it belongs to another user");
  }
  // Mode 0755 passes; 0775 has the group's write bit and is refused.
  if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    ::close(fd);
    Refuse(shownPath, "other users may write to it");
  }
  return fd;
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Open(const std::string& folder) {
  const std::string bare = WithoutTrailingSlash(folder.empty() ? std::string(".") : folder);
  const std::filesystem::path path(bare);
  if (path.has_parent_path()) {
    std::error_code ignored;
    // A failure here needs no handling, since OpenChecked then fails on the missing parent.
    std::filesystem::create_directories(path.parent_path(), ignored);
  }
  const int fd = OpenChecked(AT_FDCWD, bare, bare);
  if (fd < 0) return std::nullopt;
  // The path is kept with a slash at its end, so that names can be appended directly, as OpenSub
  // does.
  return PrivateFolder(fd, bare + "/");
}

std::optional<PrivateFolder> PrivateFolder::OpenSub(const PrivateFolder& parent, const std::string& name) {
  const std::string shown = parent.Path() + name;
  const int fd = OpenChecked(parent.Handle(), name, shown);
  if (fd < 0) return std::nullopt;
  return PrivateFolder(fd, shown + "/");
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)), path_(std::move(other.path_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ != kNoFile) ::close(fd_);
    fd_ = std::exchange(other.fd_, kNoFile);
    path_ = std::move(other.path_);
  }
  return *this;
}

PrivateFolder::~PrivateFolder() {
  if (fd_ != kNoFile) ::close(fd_);
}

}  // namespace tarnwell
