#include "platform/TemporaryDownload.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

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
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      committed_(std::exchange(other.committed_, true)) {}

TemporaryDownload::~TemporaryDownload() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(path_.c_str());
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
  const int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0 && errno != EINTR) throw EWriteError("Stream write error: " + SystemText(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) throw CreateError(target_, errno);
  committed_ = true;
  SyncFolder(FolderOf(target_));
}

}  // namespace tarnwell
