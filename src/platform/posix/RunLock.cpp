/*
 * Holds an exclusive lock on a file for as long as a RunLock lives. Both TryAcquire forms open or
 * create the file and try flock without waiting: nullopt means another holder has it, and other
 * failures throw. The lock belongs to the open file, so closing the descriptor releases it, while
 * the file itself stays.
 */
#include "platform/RunLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "platform/FileStream.h"

namespace tarnwell {

std::optional<RunLock> RunLock::TryAcquire(const std::string& path) {
  int fd = -1;
  do {
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    throw EFCreateError(FileFailureMessage("Cannot create file", path, errno));
  }
  // From here lock owns fd, so every return or throw below closes it.
  RunLock lock(fd);
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return lock;
  // Only this error means that the lock is taken; it must not be mixed up with a real failure.
  if (errno == EWOULDBLOCK) return std::nullopt;
  throw EFCreateError(FileFailureMessage("Cannot create file", path, errno));
}

std::optional<RunLock> RunLock::TryAcquire(const PrivateFolder& folder, const std::string& name) {
  const std::string path = folder.Path() + name;
  int fd = -1;
  do {
    fd = ::openat(folder.Handle(), name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) throw EFCreateError(FileFailureMessage("Cannot create file", path, errno));
  RunLock lock(fd);
  // A lock file of another user's would let that user hold every run off.
  struct stat info {};
  if (::fstat(fd, &info) != 0) throw EFCreateError(FileFailureMessage("Cannot create file", path, errno));
  if (info.st_uid != ::geteuid() || !S_ISREG(info.st_mode)) {
    // No system call failed here, so EPERM is supplied as the reason to show.
    throw EFCreateError(FileFailureMessage("Cannot create file", path, EPERM));
  }
  // The mode given to openat applies only to a new file; one that already existed is brought to
  // 0600 here.
  if ((info.st_mode & 07777) != 0600) ::fchmod(fd, 0600);
  int locked = -1;
  do {
    locked = ::flock(fd, LOCK_EX | LOCK_NB);
  } while (locked != 0 && errno == EINTR);
  if (locked == 0) return lock;
  if (errno == EWOULDBLOCK) return std::nullopt;
  throw EFCreateError(FileFailureMessage("Cannot create file", path, errno));
}

// The source is left with -1, so its destructor does not release the lock that has moved on.
RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

RunLock::~RunLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace tarnwell
