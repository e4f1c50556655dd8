#include "crash/common/BugReportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <utility>

#include "crash/common/BugReportText.h"
#include "crash/common/UniqueFd.h"

namespace tarnwell {

namespace {

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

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
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  const UniqueFd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return false;
  while (::flock(dir.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }

  std::string temporaryPath = (folder / (fileName + ".XXXXXX")).string();
  const UniqueFd out(::mkostemp(temporaryPath.data(), O_CLOEXEC));
  if (out.Get() < 0) return false;
  TemporaryFile temporary(temporaryPath);

  const std::filesystem::path target = folder / fileName;
  std::string existing;
  mode_t mode = 0644;
  {
    const UniqueFd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.Get() >= 0) {
      struct stat st {};
      if (::fstat(in.Get(), &st) == 0) mode = st.st_mode & 07777;
      if (!ReadWhole(in.Get(), existing)) return false;
    } else if (errno != ENOENT) {
      return false;
    }
  }

  const std::string text = compose(existing);
  if (!WriteWhole(out.Get(), text) || ::fchmod(out.Get(), mode) != 0 || ::fsync(out.Get()) != 0) {
    return false;
  }
  if (::rename(temporaryPath.c_str(), target.c_str()) != 0) return false;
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
