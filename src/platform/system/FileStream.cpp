#include "platform/system/FileStream.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

namespace tarnwell {

namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

std::string FailureMessage(const char* what, const std::string& path, int error) {
  return std::string(what) + " \"" + AbsolutePathForMessage(path) + "\". " + SystemText(error);
}

int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string AbsolutePathForMessage(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

FileStream FileStream::Create(const std::string& path) {
  // No O_TRUNC here: the file is emptied only once the lock is ours, so a file
  // that another process holds locked is left as it is.
  const int fd = OpenRetrying(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) throw EFCreateError(FailureMessage("Cannot create file", path, errno));
  FileStream stream(fd, path);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) throw EFCreateError(FailureMessage("Cannot create file", path, errno));
  struct stat status {};
  if (::fstat(fd, &status) != 0) throw EFCreateError(FailureMessage("Cannot create file", path, errno));
  // Truncating an empty file still costs ext4 a flush at close (its replace-by-
  // truncate heuristic), so only a file that holds something is emptied.
  if (status.st_size > 0 && ::ftruncate(fd, 0) != 0) {
    throw EFCreateError(FailureMessage("Cannot create file", path, errno));
  }
  // A file replaced in place keeps its own mode; a download is never executable.
  constexpr mode_t kExecuteBits = S_IXUSR | S_IXGRP | S_IXOTH;
  if ((status.st_mode & kExecuteBits) != 0 && ::fchmod(fd, status.st_mode & 07777 & ~kExecuteBits) != 0) {
    throw EFCreateError(FailureMessage("Cannot create file", path, errno));
  }
  return stream;
}

FileStream FileStream::OpenRead(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  if (fd < 0) throw EFOpenError(FailureMessage("Cannot open file", path, errno));
  return FileStream(fd, path);
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileStream::~FileStream() { Close(); }

void FileStream::Close() noexcept {
  if (fd_ >= 0) {
    ::close(fd_);
    fd_ = -1;
  }
}

void FileStream::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      throw EWriteError("Stream write error: " + SystemText(errno));
    }
    data += written;
    size -= static_cast<std::size_t>(written);
  }
}

std::size_t FileStream::Read(char* data, std::size_t size) noexcept {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) return 0;
  }
}

std::uint64_t FileStream::Size() const noexcept {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace tarnwell
