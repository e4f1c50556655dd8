#include "crashhandler/mail/MailConfig.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdlib>
#include <fstream>

#include "crash/common/UniqueFd.h"
#include "utils/AsciiText.h"

namespace tarnwell {

Secret::~Secret() {
  // volatile: the compiler may not drop the wipe of a dying string.
  volatile char* bytes = value_.data();
  for (std::size_t i = 0; i < value_.size(); ++i) bytes[i] = 0;
}

std::filesystem::path MailConfigPath() {
  const char* chosen = std::getenv("TARNWELL_CRASH_MAIL_CONFIG");
  return chosen != nullptr && *chosen != '\0' ? chosen : TARNWELL_CRASH_MAIL_CONFIG;
}

namespace {

bool TrustedFile(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  if (st.st_uid != 0 && st.st_uid != ::geteuid()) return false;
  return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace

MailSettings LoadMailSettings(const std::filesystem::path& file) {
  MailSettings settings;
  settings.recipient = TARNWELL_CRASH_MAIL_ADDRESS;
  settings.server = TARNWELL_CRASH_SMTP_SERVER;
  settings.port = TARNWELL_CRASH_SMTP_PORT;
  settings.account = TARNWELL_CRASH_SMTP_ACCOUNT;

  // Checked on the open file itself, so it cannot be swapped after the check.
  const UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  if (!fd) return settings;
  const bool trusted = TrustedFile(fd.Get());
  std::string text;
  if (trusted) {
    char buffer[4096];
    for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) > 0;)
      text.append(buffer, static_cast<std::size_t>(n));
  }
  if (!trusted) return settings;

  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string_view line = TrimBlanks(std::string_view(text).substr(start, end - start));
    start = end + 1;
    const std::size_t equals = line.find('=');
    if (line.empty() || line.front() == '#' || equals == std::string_view::npos) continue;
    const std::string_view key = TrimBlanks(line.substr(0, equals));
    std::string value(TrimBlanks(line.substr(equals + 1)));
    if (key == "recipient") {
      settings.recipient = std::move(value);
    } else if (key == "smtp_server") {
      settings.server = std::move(value);
    } else if (key == "smtp_port") {
      int port = 0;
      const auto [end2, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (error == std::errc() && end2 == value.data() + value.size() && port > 0 && port < 65536) settings.port = port;
    } else if (key == "smtp_account") {
      settings.account = std::move(value);
    } else if (key == "smtp_password") {
      settings.password = Secret(std::move(value));
    } else if (key == "smtp_security") {
      settings.security = value == "tls" ? SmtpSecurity::ImplicitTls : SmtpSecurity::StartTls;
    } else if (key == "smtp_ca_file") {
      settings.caFile = std::move(value);
    }
  }
  return settings;
}

}  // namespace tarnwell
