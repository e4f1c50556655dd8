#include "platform/TemporaryDownload.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/FileStream.h"

namespace tarnwell {

namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

EFCreateError CreateError(const std::string& target, int error) {
  return EFCreateError(FileFailureMessage("Cannot create file", target, error));
}

std::string FolderOf(const std::string& path) {
  const auto slash = path.find_last_of('/');
  return slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

// Makes a rename in folder survive a power cut; a folder that cannot be
// synced loses nothing that is not already at risk.
void SyncFolder(const std::string& folder) noexcept {
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// A fresh name for the hidden file; the exclusive create decides.
std::string RandomName() {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::random_device random;
  std::string name = TemporaryDownload::kNamePrefix;
  for (int i = 0; i < 8; ++i) name += kLetters[random() % (sizeof kLetters - 1)];
  return name;
}

}  // namespace

TemporaryDownload TemporaryDownload::Create(const PrivateFolder& folder, const std::string& name) {
  const std::string target = folder.Path() + name;
  for (int attempt = 0;; ++attempt) {
    std::string temporaryName = RandomName();
    // O_EXCL also refuses a link at the name.
    const int fd = ::openat(folder.Handle(), temporaryName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                            0600);
    if (fd < 0) {
      if ((errno == EEXIST || errno == EINTR) && attempt < 16) continue;
      throw CreateError(target, errno);
    }
    TemporaryDownload download(fd, folder.Path() + temporaryName, target);
    download.folder_ = folder.Handle();
    download.name_ = std::move(temporaryName);
    download.targetName_ = name;
    // Readable like any other file of the user's, and never executable.
    if (::fchmod(fd, 0644) != 0) throw CreateError(target, errno);
    return download;
  }
}

void TemporaryDownload::RemoveLeftovers(const PrivateFolder& folder) noexcept {
  const std::optional<std::vector<std::string>> names = [&]() -> std::optional<std::vector<std::string>> {
    const int fd = ::openat(folder.Handle(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    DIR* dir = ::fdopendir(fd);
    if (dir == nullptr) {
      ::close(fd);
      return std::nullopt;
    }
    std::vector<std::string> found;
    while (const dirent* entry = ::readdir(dir)) {
      if (std::string_view(entry->d_name).rfind(kNamePrefix, 0) == 0) found.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return found;
  }();
  // unlinkat without AT_REMOVEDIR leaves a folder of that name alone.
  if (names) for (const std::string& name : *names) ::unlinkat(folder.Handle(), name.c_str(), 0);
}

std::string TemporaryDownload::ContentPath() const { return "/proc/self/fd/" + std::to_string(fd_); }

TemporaryDownload TemporaryDownload::Create(const std::string& folder, const std::string& target) {
  std::string path = folder + kNamePrefix + "XXXXXX";
  // mkostemp creates with O_EXCL, which also refuses a link at the name.
  const int fd = ::mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) throw CreateError(target, errno);
  TemporaryDownload download(fd, std::move(path), target);
  // Readable like any other file of the user's, and never executable.
  if (::fchmod(fd, 0644) != 0) throw CreateError(target, errno);
  return download;
}

void TemporaryDownload::RemoveLeftovers(const std::string& folder) noexcept {
  namespace fs = std::filesystem;
  std::error_code ec;
  std::vector<fs::path> leftovers;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.rfind(kNamePrefix, 0) == 0 && !it->is_directory(ec)) leftovers.push_back(it->path());
  }
  for (const fs::path& leftover : leftovers) ::unlink(leftover.c_str());
}

TemporaryDownload::TemporaryDownload(TemporaryDownload&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      folder_(std::exchange(other.folder_, kNoFile)),
      name_(std::move(other.name_)),
      targetName_(std::move(other.targetName_)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      committed_(std::exchange(other.committed_, true)) {}

TemporaryDownload::~TemporaryDownload() {
  if (fd_ >= 0) ::close(fd_);
  if (committed_) return;
  if (folder_ != kNoFile) {
    ::unlinkat(folder_, name_.c_str(), 0);
  } else {
    ::unlink(path_.c_str());
  }
}

void TemporaryDownload::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Stream write error: " + SystemText(errno));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
    written_ += static_cast<std::uint64_t>(written);
  }
}

void TemporaryDownload::Commit() {
  // The bytes reach the disk before the name does, so a crash never leaves a
  // target that holds less than was downloaded. A full disk can show up only
  // here, when the file system allocates late.
  if (::fsync(fd_) != 0) throw EWriteError("Stream write error: " + SystemText(errno));
  if (folder_ != kNoFile) {
    CommitInFolder();
    return;
  }
  const int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0 && errno != EINTR) throw EWriteError("Stream write error: " + SystemText(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) throw CreateError(target_, errno);
  committed_ = true;
  SyncFolder(FolderOf(target_));
}

void TemporaryDownload::CommitInFolder() {
  struct stat written {};
  if (::fstat(fd_, &written) != 0) throw EWriteError("Stream write error: " + SystemText(errno));
  // Only the file this object wrote may land: the hidden name must still be it.
  struct stat named {};
  if (::fstatat(folder_, name_.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) throw CreateError(target_, errno);
  if (named.st_dev != written.st_dev || named.st_ino != written.st_ino) throw CreateError(target_, EEXIST);
  if (::renameat(folder_, name_.c_str(), folder_, targetName_.c_str()) != 0) throw CreateError(target_, errno);
  committed_ = true;
  const int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0 && errno != EINTR) throw EWriteError("Stream write error: " + SystemText(errno));
  ::fsync(folder_);
}

}  // namespace tarnwell
