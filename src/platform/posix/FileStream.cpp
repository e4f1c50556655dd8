/*
 * Reads files through a POSIX descriptor and builds the messages for failed file operations.
 * OpenRead gives a FileStream that owns its descriptor; a move hands it on, and -1 marks an object
 * that owns none. Opening and reading throw on failure, while Size reports 0.
 */
#include "platform/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <utility>

#include "utils/SafeText.h"

namespace tarnwell {

const int kFolderInTheWayError = EISDIR;

namespace {

std::string SystemText(int error) { return std::generic_category().message(error); }

// A signal can interrupt open before it finishes, which is no failure of the file. On other errors
// errno is left for the caller.
int OpenRetrying(const char* path, int flags, mode_t mode) {
  int fd = -1;
  do {
    fd = ::open(path, flags, mode);
  } while (fd < 0 && errno == EINTR);
  return fd;
}

}  // namespace

std::string FileFailureMessage(const char* what, const std::string& path, int error) {
  // The name may be the update service's.
  return std::string(what) + " \"" + SafeText(AbsolutePathForMessage(path), Tabs::WrittenOut) + "\". " +
         SystemText(error);
}

// The file need not exist, as the path is only completed with the current folder. If that fails,
// the path is shown as given.
std::string AbsolutePathForMessage(const std::string& path) {
  std::error_code ec;
  auto absolute = std::filesystem::absolute(path, ec);
  return ec ? path : absolute.string();
}

FileStream FileStream::OpenRead(const std::string& path) {
  const int fd = OpenRetrying(path.c_str(), O_RDONLY | O_CLOEXEC, 0);
  // errno is passed by value, so calls made while the message is built cannot change the reported
  // code.
  if (fd < 0) throw EFOpenError(FileFailureMessage("Cannot open file", path, errno));
  return FileStream(fd, path);
}

FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), path_(std::move(other.path_)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  // Without this check, assigning an object to itself would close its own file.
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

// May return fewer bytes than asked for; 0 for a nonzero size means the end of the file.
std::size_t FileStream::Read(char* data, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, data, size);
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw EReadError("Stream read error: " + SystemText(errno));
  }
}

std::uint64_t FileStream::Size() const noexcept {
  struct stat info {};
  if (::fstat(fd_, &info) != 0 || info.st_size < 0) return 0;
  return static_cast<std::uint64_t>(info.st_size);
}

}  // namespace tarnwell
