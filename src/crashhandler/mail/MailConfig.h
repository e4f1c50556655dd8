#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "utils/Secret.h"

namespace tarnwell {

enum class SmtpSecurity { StartTls, ImplicitTls };

// Where and how bug reports are mailed. Build defaults (CMake cache
// variables TARNWELL_CRASH_MAIL_ADDRESS, TARNWELL_CRASH_SMTP_SERVER,
// TARNWELL_CRASH_SMTP_PORT, TARNWELL_CRASH_SMTP_ACCOUNT), each replaceable
// by the administrator's configuration file; the password comes only from it.
struct MailSettings {
  std::string recipient;
  std::string server;
  int port = 25;
  std::string account;
  Secret password;
  SmtpSecurity security = SmtpSecurity::StartTls;
  std::string caFile;  // empty: the system's certificate store
  // Why the administrator's file was refused as a whole; empty when it was
  // taken or there is none.
  std::string refusal;
};

// The configuration file: TARNWELL_CRASH_MAIL_CONFIG from the environment,
// else on Linux the build's TARNWELL_CRASH_MAIL_CONFIG
// (/etc/tarnwell-updater/crash-mail.conf), on Windows
// %ProgramData%\Tarnwell Updater\crash-mail.conf.
std::filesystem::path MailConfigPath();

// The file's "key = value" lines over settings (keys: recipient, smtp_server,
// smtp_port 1-65535, smtp_account, smtp_password, smtp_security "starttls" or
// "tls", smtp_ca_file naming a file for which caFileExists holds); "#" at a
// line's start or after a blank starts a comment. Nothing is taken from a
// file with an unknown key, a value not valid for its key or a line that is
// no setting: the reason is returned and settings stay as they were.
std::optional<std::string> ParseMailConfig(std::string_view text, MailSettings& settings,
                                           const std::function<bool(const std::string&)>& caFileExists);

// The build defaults, then the file's settings (ParseMailConfig). A file that
// may not be trusted (ReadTrustedMailConfig) is ignored entirely: the
// defaults stand, with no password.
// A file refused for its content leaves the defaults too, with the reason in
// refusal and on stderr.
MailSettings LoadMailSettings(const std::filesystem::path& file);

}  // namespace tarnwell
