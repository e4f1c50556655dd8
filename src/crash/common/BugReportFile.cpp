#include "crash/common/BugReportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <random>
#include <system_error>
#include <utility>

#include "crash/common/BugReportText.h"
#include "crash/common/OwnFolder.h"
#include "crash/common/UniqueFd.h"

namespace tarnwell {

namespace {

// How long a writer waits for another one's lock on a folder before it takes
// the next folder: a neighbour holding it must not hang the report.
constexpr std::chrono::seconds kLockPatience{3};

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  TemporaryFile(int dir, std::string name) : dir_(dir), name_(std::move(name)) {}
  ~TemporaryFile() {
    if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Keep() { name_.clear(); }

 private:
  int dir_;
  std::string name_;
};

// A folder the file may go in: one of the user's that no one else may write.
UniqueFd OpenReportFolder(const std::filesystem::path& folder) {
  UniqueFd dir = OpenOwnFolder(folder);
  if (dir && ::faccessat(dir.Get(), ".", W_OK, AT_EACCESS) != 0) return UniqueFd(-1);
  return dir;
}

bool LockWithPatience(int fd) {
  const auto giveUp = std::chrono::steady_clock::now() + kLockPatience;
  for (auto pause = std::chrono::milliseconds(5);; pause = std::min(pause * 2, std::chrono::milliseconds(100))) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return true;
    if (errno != EWOULDBLOCK && errno != EINTR) return false;
    if (std::chrono::steady_clock::now() >= giveUp) return false;
    const timespec wait{0, static_cast<long>(std::chrono::nanoseconds(pause).count())};
    ::nanosleep(&wait, nullptr);
  }
}

// A new file in dir, owner only, made exclusively: never a link's target.
int CreateExclusive(int dir, const std::string& prefix, std::string& name) {
  std::random_device random;
  for (int attempt = 0; attempt < 16; ++attempt) {
    name = prefix + "." + std::to_string(random() % 1000000000u);
    const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  return -1;
}

bool ReadWhole(int fd, std::string& out) {
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n == 0) return true;
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    out.append(buffer, static_cast<std::size_t>(n));
  }
}

bool WriteWhole(int fd, const std::string& text) {
  std::size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

// Rewrites folder/fileName under the folder's lock: compose turns the
// existing text into the new one. The lock sits on the folder, not the
// file, because the file is replaced by rename.
template <typename Compose>
bool RewriteLocked(const std::filesystem::path& folder, const std::string& fileName, Compose compose) {
  // Writable first: a folder the user cannot write is never waited for.
  const UniqueFd dir = OpenReportFolder(folder);
  if (dir.Get() < 0 || !LockWithPatience(dir.Get())) return false;

  std::string temporaryName;
  const UniqueFd out(CreateExclusive(dir.Get(), fileName, temporaryName));
  if (out.Get() < 0) return false;
  TemporaryFile temporary(dir.Get(), temporaryName);

  std::string existing;
  {
    // A link, or a file another user put there, is not the user's report file.
    const UniqueFd in(::openat(dir.Get(), fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    if (in.Get() >= 0) {
      struct stat st {};
      if (::fstat(in.Get(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) return false;
      if (!ReadWhole(in.Get(), existing)) return false;
    } else if (errno != ENOENT) {
      return false;
    }
  }

  // Owner only, whatever the file had before: a report tells about the user's machine.
  const std::string text = compose(existing);
  if (!WriteWhole(out.Get(), text) || ::fchmod(out.Get(), 0600) != 0 || ::fsync(out.Get()) != 0) {
    return false;
  }
  if (::renameat(dir.Get(), temporaryName.c_str(), dir.Get(), fileName.c_str()) != 0) return false;
  temporary.Keep();
  ::fsync(dir.Get());
  return true;
}

std::optional<SavedBugReport> SaveInFolder(const std::filesystem::path& folder, const std::string& fileName,
                                           const std::string& report, std::uint64_t sizeLimit) {
  std::string added;
  const auto compose = [&](const std::string& existing) {
    MergedBugReports merged = MergeBugReport(existing, report, sizeLimit);
    added = std::move(merged.added);
    return std::move(merged.fileText);
  };
  if (!RewriteLocked(folder, fileName, compose)) return std::nullopt;
  return SavedBugReport{folder / fileName, added};
}

}  // namespace

std::optional<SavedBugReport> SaveBugReport(const std::vector<std::filesystem::path>& folders,
                                            const std::string& fileName, const std::string& report,
                                            std::uint64_t sizeLimit) {
  for (const auto& folder : folders) {
    try {
      if (auto saved = SaveInFolder(folder, fileName, report, sizeLimit)) return saved;
    } catch (...) {
      // Out of memory or the like: try the next folder; a report is never worth a second failure.
    }
  }
  return std::nullopt;
}

bool UpdateBugReport(const std::filesystem::path& file, const std::string& previous, const std::string& updated) {
  try {
    return RewriteLocked(file.parent_path(), file.filename().string(),
                         [&](const std::string& existing) { return ReplaceBugReport(existing, previous, updated); });
  } catch (...) {
    return false;
  }
}

}  // namespace tarnwell
