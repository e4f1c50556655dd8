/*
 * Saves and updates bug reports on Windows by rewriting the whole file under a lock. Both public
 * functions go through RewriteLocked, which takes the lock file, reads the present text, lets a
 * callback compose the new text, writes that to a temporary file and moves it over the target. The
 * callback must run under the lock, since it builds on text that another writer could otherwise
 * replace in between. SaveBugReport tries its folders in order until one succeeds, while
 * UpdateBugReport has just the file it is given.
 */
#include "crash/common/BugReportFile.h"

#include <windows.h>

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/win32/Win32Handles.h"

namespace tarnwell {

namespace {

// How long a second writer waits for the first.
constexpr int kLockAttempts = 200;
// 200 attempts with 50 ms between them make about 10 seconds of waiting per folder.
constexpr DWORD kLockPauseMs = 50;

// A lock file beside the report file, gone when its handle closes: the
// report file itself cannot stay open while it is replaced.
UniqueHandle LockFolder(const std::filesystem::path& lockPath) {
  for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
    // Share mode 0 makes this open fail for everyone else while the handle is held. Windows closes
    // the handle even if the process dies, so no stale lock stays behind.
    UniqueHandle lock(::CreateFileW(lockPath.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE, nullptr));
    if (lock.get() != INVALID_HANDLE_VALUE) return lock;
    const DWORD error = ::GetLastError();
    // Another holder shows up as a sharing violation, or as access denied while its file is being
    // deleted. Other errors, such as a missing folder, will not pass by waiting.
    if (error != ERROR_SHARING_VIOLATION && error != ERROR_ACCESS_DENIED) break;
    ::Sleep(kLockPauseMs);
  }
  return UniqueHandle();
}

bool ReadWhole(const std::filesystem::path& path, std::string& out) {
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_DELETE, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) {
    const DWORD error = ::GetLastError();
    // A missing file counts as read, with out left empty, so the first report can create it. Any
    // other error fails, or the rewrite would drop reports it could not read.
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
  }
  char buffer[65536];
  for (;;) {
    DWORD got = 0;
    if (!::ReadFile(file.get(), buffer, sizeof buffer, &got, nullptr)) return false;
    if (got == 0) return true;
    out.append(buffer, got);
  }
}

bool WriteWhole(const std::filesystem::path& path, const std::string& text) {
  const UniqueHandle file(
      ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return false;
  std::size_t done = 0;
  while (done < text.size()) {
    DWORD written = 0;
    // WriteFile takes a 32-bit length, so the text goes out in pieces of at most 1 MiB: 2.5 MiB
    // takes three full writes.
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size() - done, 1u << 20));
    // A write that reports success but no progress would repeat forever, so it counts as failure.
    if (!::WriteFile(file.get(), text.data() + done, chunk, &written, nullptr) || written == 0) return false;
    done += written;
  }
  return ::FlushFileBuffers(file.get()) != 0;
}

// Rewrites folder/fileName under the folder's lock: compose turns the
// existing text into the new one, written beside the file and moved over it.
template <typename Compose>
bool RewriteLocked(const std::filesystem::path& folder, const std::string& fileName, Compose compose) {
  std::error_code ignored;
  // The error can be ignored: without the folder, taking the lock fails next.
  std::filesystem::create_directories(folder, ignored);
  const UniqueHandle lock = LockFolder(folder / (fileName + ".lock"));
  if (!lock) return false;

  const std::filesystem::path target = folder / fileName;
  std::string existing;
  if (!ReadWhole(target, existing)) return false;
  const std::filesystem::path temporary = folder / (fileName + ".tmp");
  // WriteWhole has flushed and closed the temporary file by the time it is moved. If either step
  // fails, the target keeps its old text.
  if (!WriteWhole(temporary, compose(existing)) ||
      !::MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    ::DeleteFileW(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace

std::optional<SavedBugReport> SaveBugReport(const std::vector<std::filesystem::path>& folders,
                                            const std::string& fileName, const std::string& report,
                                            std::uint64_t sizeLimit) {
  for (const auto& folder : folders) {
    try {
      std::string added;
      const bool saved = RewriteLocked(folder, fileName, [&](const std::string& existing) {
        MergedBugReports merged = MergeBugReport(existing, report, sizeLimit);
        // Carried out of the callback because the raised count is known only once the file has
        // been read under the lock.
        added = std::move(merged.added);
        return std::move(merged.fileText);
      });
      if (saved) return SavedBugReport{folder / fileName, added};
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
