/*
 * Keeps small per-user files on POSIX systems: the folder is opened first and each file is then
 * reached relative to that descriptor. Reading judges the opened file before taking its text,
 * while writing fills a sibling file and renames it over the target, so a reader finds either the
 * old text or the new.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "crash/common/OwnFolder.h"
#include "crash/common/UniqueFd.h"
#include "crashhandler/mail/ContactFile.h"

namespace tarnwell::contactfile {

std::optional<std::string> Read(const std::filesystem::path& folder, const char* name) {
  const UniqueFd dir = OpenOwnFolder(folder);
  if (!dir) return std::nullopt;
  // O_NOFOLLOW makes the open fail on a link, and O_NONBLOCK keeps a FIFO of that name from
  // blocking until a writer appears; the fstat below then refuses it.
  const UniqueFd fd(::openat(dir.Get(), name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) != 0;) {
    // A failed read drops what was gathered, so a partial text is not returned as the whole.
    if (n < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

bool Write(const std::filesystem::path& folder, const char* name, const std::string& text) {
  const UniqueFd dir = OpenOwnFolder(folder);
  if (!dir) return false;
  const std::string temporary = std::string(name) + ".new";
  // Owner-only from the first byte: an address is personal, even if not secret.
  UniqueFd fd = ReplaceWithOwnFile(dir.Get(), temporary);
  if (!fd) return false;
  bool written = ::fchmod(fd.Get(), 0600) == 0;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // Close stands first so that it runs even after a failed write; its result counts before the old
  // file is replaced.
  written = fd.Close() && written;
  if (!written || ::renameat(dir.Get(), temporary.c_str(), dir.Get(), name) != 0) {
    ::unlinkat(dir.Get(), temporary.c_str(), 0);
    return false;
  }
  return true;
}

void Remove(const std::filesystem::path& folder, const char* name) {
  const UniqueFd dir = OpenOwnFolder(folder);
  if (dir) ::unlinkat(dir.Get(), name, 0);
}

}  // namespace tarnwell::contactfile
