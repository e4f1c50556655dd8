/*
 * Maintains a text file of bug reports, separated by empty lines, that several processes may
 * write. SaveBugReport tries the folders in turn, and SaveInFolder supplies the function that
 * merges the new report into the old text. RewriteLocked does the work around that function: lock
 * the folder, read, compose, write a temporary file, rename. UpdateBugReport passes its own
 * function through the same steps, so both kinds of change wait for each other. A report must hold
 * no empty line inside, because SplitBugReports cuts there.
 */
#include "crash/BugReportFile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <deque>
#include <numeric>
#include <system_error>
#include <utility>

#include "crash/ReportLayout.h"

namespace tarnwell {

namespace {

// Owns a descriptor and closes it on every way out; the negative result of a failed open is left
// alone. Closing the folder's descriptor is also what gives up the lock in RewriteLocked.
class Fd {
 public:
  explicit Fd(int fd) noexcept : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int Get() const noexcept { return fd_; }

 private:
  int fd_;
};

// Removes the temporary file unless it was renamed into place.
class TemporaryFile {
 public:
  explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
  ~TemporaryFile() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  // Call only after the rename: the temporary name is gone by then, and the emptied path stops the
  // destructor from unlinking it.
  void Keep() { path_.clear(); }

 private:
  std::string path_;
};

struct Identity {
  bool freeze = false;
  std::array<std::uint32_t, 3> checksums{};
};

// nullopt when the checksums are missing or can't be parsed; such a report never counts as a
// repeat, so it is kept as a separate entry.
std::optional<Identity> IdentityOf(const std::string& report) {
  const auto checksumText = reportlayout::HeaderValue(report, reportlayout::kChecksums);
  if (!checksumText) return std::nullopt;
  const auto checksums = reportlayout::ParseChecksums(*checksumText);
  if (!checksums) return std::nullopt;
  return Identity{reportlayout::HeaderValue(report, reportlayout::kFreeze).has_value(), *checksums};
}

// A freeze never repeats an exception. As exceptions, checksums {1,2,3} and {1,2,9} are repeats;
// as freezes they are distinct.
bool Repeats(const Identity& a, const Identity& b) {
  if (a.freeze != b.freeze) return false;
  if (a.freeze) return a.checksums == b.checksums;  // DupFreezeDef 2
  return a.checksums[0] == b.checksums[0] && a.checksums[1] == b.checksums[1];  // DupExceptDef 1
}

unsigned CountOf(const std::string& report) {
  const auto text = reportlayout::HeaderValue(report, reportlayout::kCount);
  if (!text) return 1;
  try {
    return static_cast<unsigned>(std::stoul(*text));
  } catch (...) {
    // stoul throws on text without a leading number and on overflow. Such a count reads as 1, like
    // a missing one, so the next repeat is stored with 2.
    return 1;
  }
}

// Appends to out until end of file. On false, out may already hold part of the file, so the caller
// must not use it.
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
    // write may take fewer bytes than offered, so each round continues from done.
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
  const Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.Get() < 0) return false;
  while (::flock(dir.Get(), LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }

  // The temporary file lies in the target's folder because rename can't cross file systems.
  // mkostemp overwrites the six X in place, so from then on temporaryPath holds the real name.
  std::string temporaryPath = (folder / (fileName + ".XXXXXX")).string();
  const Fd out(::mkostemp(temporaryPath.data(), O_CLOEXEC));
  if (out.Get() < 0) return false;
  // Created only once the file exists, and declared after dir, so on an early return the file is
  // unlinked while the lock is still held.
  TemporaryFile temporary(temporaryPath);

  const std::filesystem::path target = folder / fileName;
  std::string existing;
  // Applies to a new file only; an existing file's permissions are carried over below, since
  // mkostemp creates its file as 0600.
  mode_t mode = 0644;
  {
    // O_NOFOLLOW makes a symbolic link under this name fail with an error other than ENOENT, so
    // the rewrite gives up instead of reading through the link.
    const Fd in(::open(target.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (in.Get() >= 0) {
      struct stat st {};
      if (::fstat(in.Get(), &st) == 0) mode = st.st_mode & 07777;
      // Composing from a partly read file would lose the unread reports at the rename.
      if (!ReadWhole(in.Get(), existing)) return false;
    } else if (errno != ENOENT) {
      return false;
    }
  }

  const std::string text = compose(existing);
  // The data is flushed before the rename, so a power cut can't leave the final name on a file
  // whose contents never reached the disk.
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
  // compose changes this copy, so the caller gets the report back as written, with its raised
  // count.
  std::string added = report;
  const auto compose = [&](const std::string& existing) {
    std::deque<std::string> kept;
    const auto identity = IdentityOf(report);
    for (std::string& earlier : SplitBugReports(existing)) {
      const auto earlierIdentity = IdentityOf(earlier);
      if (identity && earlierIdentity && Repeats(*identity, *earlierIdentity)) {
        // If several earlier reports match, the last one in the file sets the count: 3 followed by
        // 5 gives 6.
        added = reportlayout::WithHeaderValue(added, reportlayout::kCount, std::to_string(CountOf(earlier) + 1));
        continue;
      }
      kept.push_back(std::move(earlier));
    }
    const auto stored = [](const std::string& r) { return static_cast<std::uint64_t>(r.size() + 2); };
    std::uint64_t total = std::accumulate(kept.begin(), kept.end(), stored(added),
                                          [&](std::uint64_t sum, const std::string& r) { return sum + stored(r); });
    // Each size includes the two newlines that follow a report. With a limit of 1000, kept reports
    // of 400 and 500 bytes and a new one of 300 make 402 + 502 + 302 = 1206; dropping the oldest
    // leaves 804.
    while (total > sizeLimit && !kept.empty()) {
      total -= stored(kept.front());
      kept.pop_front();
    }
    std::string text;
    text.reserve(static_cast<std::size_t>(total));
    for (const std::string& r : kept) text += r + "\n\n";
    return text + added + "\n\n";
  };
  if (!RewriteLocked(folder, fileName, compose)) return std::nullopt;
  return SavedBugReport{folder / fileName, added};
}

}  // namespace

// Extra newlines yield no empty reports: "a\n\n\nb\n\n" gives "a" and "b". Text after the last
// separator still counts as a report.
std::vector<std::string> SplitBugReports(const std::string& fileText) {
  std::vector<std::string> reports;
  std::size_t start = 0;
  while (start < fileText.size()) {
    std::size_t end = fileText.find("\n\n", start);
    if (end == std::string::npos) end = fileText.size();
    std::string report = fileText.substr(start, end - start);
    while (!report.empty() && report.front() == '\n') report.erase(0, 1);
    if (!report.empty()) reports.push_back(std::move(report));
    start = end + 2;
  }
  return reports;
}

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

}  // namespace tarnwell

namespace tarnwell {

bool SameReport(std::string_view a, std::string_view b) {
  while (a.ends_with('\n')) a.remove_suffix(1);
  while (b.ends_with('\n')) b.remove_suffix(1);
  return a == b;
}

// Only the first match is replaced, so an identical later report stays. No size limit applies
// here; trimming is left to SaveInFolder.
bool UpdateBugReport(const std::filesystem::path& file, const std::string& previous, const std::string& updated) {
  try {
    return RewriteLocked(file.parent_path(), file.filename().string(), [&](const std::string& existing) {
      std::string text;
      bool replaced = false;
      for (const std::string& report : SplitBugReports(existing)) {
        const bool isPrevious = !replaced && SameReport(report, previous);
        replaced = replaced || isPrevious;
        text += (isPrevious ? updated : report) + "\n\n";
      }
      // Trimmed away meanwhile by another failure: the update still lands.
      if (!replaced) text += updated + "\n\n";
      return text;
    });
  } catch (...) {
    return false;
  }
}

}  // namespace tarnwell
