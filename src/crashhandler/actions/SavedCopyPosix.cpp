/*
 * Creates or truncates the file, narrows its mode before any text goes in, then writes until the
 * whole text is out, returning the system's error text if a step fails.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "crash/common/UniqueFd.h"
#include "crashhandler/actions/SavedCopy.h"

namespace tarnwell {

std::optional<std::string> WriteSavedCopy(const std::filesystem::path& file, const std::string& text) {
  const auto failed = [] { return std::optional<std::string>(std::strerror(errno)); };
  UniqueFd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  // The mode given to open counts only for a file it creates; fchmod narrows one that already
  // existed.
  if (!fd || ::fchmod(fd.Get(), 0600) != 0) return failed();
  for (std::size_t done = 0; done < text.size();) {
    const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return failed();
    done += static_cast<std::size_t>(n);
  }
  // Some file systems report a failed write only at close.
  if (!fd.Close()) return failed();
  return std::nullopt;
}

}  // namespace tarnwell
