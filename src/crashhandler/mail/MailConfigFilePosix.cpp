/*
 * Finds the mail configuration file on POSIX systems and reads it only after its type, owner and
 * mode have been checked on the open descriptor.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include "crash/common/UniqueFd.h"
#include "crashhandler/mail/MailConfig.h"
#include "crashhandler/mail/MailConfigFile.h"

namespace tarnwell {

namespace {

bool TrustedFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  // Mode 0644 passes, as it shares no bit with 0022; 0664 leaves 0020 and is refused.
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

std::filesystem::path MailConfigPath() {
  const char* chosen = std::getenv("TARNWELL_CRASH_MAIL_CONFIG");
  // A variable set to nothing counts as unset, so the build's path is used.
  return chosen != nullptr && *chosen != '\0' ? chosen : TARNWELL_CRASH_MAIL_CONFIG;
}

std::optional<std::string> ReadTrustedMailConfig(const std::filesystem::path& file) {
  // Checked on the open file itself, so it cannot be swapped after the check.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd || !TrustedFile(fd.Get())) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace tarnwell
