#include "platform/TemporaryDownload.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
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

// The writeback of each completed stretch starts while the download goes on,
// so that the flush before the rename finds little left to write.
constexpr std::uint64_t kWritebackStretch = 8 << 20;

bool IsRecordName(std::string_view name) {
  const std::string_view suffix = TemporaryDownload::kRecordSuffix;
  return name.size() > suffix.size() && name.substr(name.size() - suffix.size()) == suffix;
}

// The names in folder that begin with the prefix, sorted; none when it cannot be read.
std::optional<std::vector<std::string>> PrefixedNames(int folder) {
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return std::nullopt;
  }
  std::vector<std::string> found;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name = entry->d_name;
    if (name.rfind(TemporaryDownload::kNamePrefix, 0) == 0) found.emplace_back(name);
  }
  ::closedir(dir);
  std::sort(found.begin(), found.end());
  return found;
}

// A plain file's whole text, never through a link and never larger than limit.
std::optional<std::string> ReadSmallFile(int folder, const std::string& name, std::size_t limit) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::optional<std::string> text;
  struct stat info {};
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    // One byte more than the limit tells a file that grew past it.
    std::string bytes(limit + 1, '\0');
    std::size_t got = 0;
    for (;;) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n > 0) got += static_cast<std::size_t>(n);
      if (n < 0 || n == 0 || got == bytes.size()) {
        if (n >= 0 && got <= limit) text = bytes.substr(0, got);
        break;
      }
    }
  }
  ::close(fd);
  return text;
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
  const std::optional<std::vector<std::string>> names = PrefixedNames(folder.Handle());
  // unlinkat without AT_REMOVEDIR leaves a folder of that name alone.
  if (names) for (const std::string& name : *names) ::unlinkat(folder.Handle(), name.c_str(), 0);
}

std::optional<TemporaryDownload::Kept> TemporaryDownload::RemoveLeftoversButOne(const PrivateFolder& folder) noexcept {
  try {
    const std::optional<std::vector<std::string>> names = PrefixedNames(folder.Handle());
    if (!names) return std::nullopt;
    std::optional<Kept> kept;
    for (const std::string& name : *names) {
      if (kept || IsRecordName(name)) continue;
      if (!std::binary_search(names->begin(), names->end(), name + kRecordSuffix)) continue;
      if (auto record = ReadSmallFile(folder.Handle(), name + kRecordSuffix, kMaxRecordSize)) {
        kept = Kept{name, std::move(*record)};
      }
    }
    for (const std::string& name : *names) {
      if (kept && (name == kept->name || name == kept->name + kRecordSuffix)) continue;
      ::unlinkat(folder.Handle(), name.c_str(), 0);
    }
    return kept;
  } catch (...) {
    // Out of memory for a name: the leftovers wait for the next run.
    return std::nullopt;
  }
}

std::optional<TemporaryDownload> TemporaryDownload::Continue(const PrivateFolder& folder, const Kept& kept,
                                                             const std::string& name) {
  const int fd = ::openat(folder.Handle(), kept.name.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  struct stat info {};
  // Anything but the user's plain file of one name could make the download
  // write into something else.
  if (fd < 0 || ::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid() || info.st_nlink != 1 ||
      ::lseek(fd, 0, SEEK_END) != info.st_size || ::fchmod(fd, 0644) != 0) {
    if (fd >= 0) ::close(fd);
    Discard(folder, kept);
    return std::nullopt;
  }
  TemporaryDownload download(fd, folder.Path() + kept.name, folder.Path() + name);
  download.folder_ = folder.Handle();
  download.name_ = kept.name;
  download.targetName_ = name;
  download.written_ = static_cast<std::uint64_t>(info.st_size);
  download.flushStarted_ = download.written_ - download.written_ % kWritebackStretch;
  return download;
}

void TemporaryDownload::Discard(const PrivateFolder& folder, const Kept& kept) noexcept {
  ::unlinkat(folder.Handle(), kept.name.c_str(), 0);
  ::unlinkat(folder.Handle(), (kept.name + kRecordSuffix).c_str(), 0);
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
      flushStarted_(other.flushStarted_),
      committed_(std::exchange(other.committed_, true)),
      kept_(other.kept_) {}

TemporaryDownload::~TemporaryDownload() {
  if (fd_ >= 0) ::close(fd_);
  if (committed_ || kept_) return;
  // With no folder handle the names are whole paths.
  const int folder = folder_ != kNoFile ? folder_ : AT_FDCWD;
  const std::string& name = folder_ != kNoFile ? name_ : path_;
  ::unlinkat(folder, name.c_str(), 0);
  ::unlinkat(folder, (name + kRecordSuffix).c_str(), 0);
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
  while (written_ - flushStarted_ >= kWritebackStretch) {
    // Only a start: a failure shows at the flush before the rename.
    ::sync_file_range(fd_, static_cast<off_t>(flushStarted_), kWritebackStretch, SYNC_FILE_RANGE_WRITE);
    flushStarted_ += kWritebackStretch;
  }
}

void TemporaryDownload::Truncate(std::uint64_t size) {
  size = std::min(size, written_);
  if (::ftruncate(fd_, static_cast<off_t>(size)) != 0 || ::lseek(fd_, static_cast<off_t>(size), SEEK_SET) < 0) {
    throw EWriteError("Stream write error: " + SystemText(errno));
  }
  written_ = size;
  flushStarted_ = std::min(flushStarted_, size - size % kWritebackStretch);
}

std::size_t TemporaryDownload::ReadAt(std::uint64_t offset, char* data, std::size_t size) const {
  for (;;) {
    const ssize_t got = ::pread(fd_, data, size, static_cast<off_t>(offset));
    if (got >= 0) return static_cast<std::size_t>(got);
    if (errno != EINTR) throw EReadError("Stream read error: " + SystemText(errno));
  }
}

void TemporaryDownload::WriteRecord(const std::string& text) {
  const int folder = folder_ != kNoFile ? folder_ : AT_FDCWD;
  const std::string record = (folder_ != kNoFile ? name_ : path_) + kRecordSuffix;
  const std::string fresh = record + ".new";
  const std::string shown = path_ + kRecordSuffix;
  // A leftover, or anything planted at the name, goes rather than being written through.
  ::unlinkat(folder, fresh.c_str(), 0);
  const int fd = ::openat(folder, fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) throw CreateError(shown, errno);
  const char* data = text.data();
  std::size_t left = text.size();
  int error = 0;
  while (left > 0 && error == 0) {
    const ssize_t n = ::write(fd, data, left);
    if (n < 0 && errno != EINTR) error = errno;
    if (n > 0) {
      data += n;
      left -= static_cast<std::size_t>(n);
    }
  }
  if (::close(fd) != 0 && error == 0 && errno != EINTR) error = errno;
  // Not flushed: a record lost in a power cut only means that the partial
  // file is removed instead of resumed.
  if (error == 0 && ::renameat(folder, fresh.c_str(), folder, record.c_str()) != 0) error = errno;
  if (error != 0) {
    ::unlinkat(folder, fresh.c_str(), 0);
    throw CreateError(shown, error);
  }
}

void TemporaryDownload::Commit() {
  // The bytes reach the disk before the name does, so a crash never leaves a
  // target that holds less than was downloaded. A full disk can show up only
  // here, when the file system allocates late.
  if (::fsync(fd_) != 0) throw EWriteError("Stream write error: " + SystemText(errno));
  // What was checked is what was written: nothing else may have grown or cut the file.
  struct stat now {};
  if (::fstat(fd_, &now) != 0 || static_cast<std::uint64_t>(now.st_size) != written_) {
    throw EWriteError("Stream write error: the file changed while it was written");
  }
  if (folder_ != kNoFile) {
    CommitInFolder();
    return;
  }
  const int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0 && errno != EINTR) throw EWriteError("Stream write error: " + SystemText(errno));
  if (::rename(path_.c_str(), target_.c_str()) != 0) throw CreateError(target_, errno);
  committed_ = true;
  ::unlink((path_ + kRecordSuffix).c_str());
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
  ::unlinkat(folder_, (name_ + kRecordSuffix).c_str(), 0);
  const int closed = ::close(std::exchange(fd_, -1));
  if (closed != 0 && errno != EINTR) throw EWriteError("Stream write error: " + SystemText(errno));
  ::fsync(folder_);
}

}  // namespace tarnwell
