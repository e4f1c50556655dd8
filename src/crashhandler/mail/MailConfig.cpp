/*
 * Builds the mail settings in two layers: compiled-in defaults, then the administrator's file
 * parsed over them. The parser works on a copy and hands it over only after the last line has
 * passed, so the caller sees either all of the file's settings or none.
 */
#include "crashhandler/mail/MailConfig.h"

#include <charconv>
#include <iostream>
#include <system_error>

#include "crashhandler/mail/MailConfigFile.h"
#include "utils/AsciiText.h"
#include "utils/PathText.h"
#include "utils/SafeText.h"

namespace tarnwell {

std::optional<std::string> ParseMailConfig(std::string_view text, MailSettings& settings,
                                           const std::function<bool(const std::string&)>& caFileExists) {
  // Earlier lines may already have changed values when a later one is refused; they change this
  // copy alone.
  MailSettings parsed = settings;
  std::size_t start = 0;
  for (int number = 1; start < text.size(); ++number) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // A # inside a value is kept: "smtp_password = a#b # note" yields a#b, since only the second #
    // follows a blank.
    for (std::size_t hash = line.find('#'); hash != std::string_view::npos; hash = line.find('#', hash + 1)) {
      if (hash == 0 || line[hash - 1] == ' ' || line[hash - 1] == '\t') {
        line = line.substr(0, hash);
        break;
      }
    }
    line = TrimBlanks(line);
    if (line.empty()) continue;
    const std::string where = "line " + std::to_string(number) + ": ";
    // The first = splits the line, so a value may itself contain one. A repeated key replaces the
    // earlier value.
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos) return where + "not a \"key = value\" setting";
    const std::string key(TrimBlanks(line.substr(0, equals)));
    std::string value(TrimBlanks(line.substr(equals + 1)));
    if (key == "recipient") {
      parsed.recipient = std::move(value);
    } else if (key == "smtp_server") {
      parsed.server = std::move(value);
    } else if (key == "smtp_port") {
      int port = 0;
      const auto [rest, error] = std::from_chars(value.data(), value.data() + value.size(), port);
      // from_chars stops at the first character that is no digit, so "25x" is caught by rest not
      // reaching the end, an empty value by error, and 70000, which fits an int, by the range.
      if (error != std::errc() || rest != value.data() + value.size() || port < 1 || port > 65535)
        return where + "smtp_port \"" + value + "\" is not a port number (1-65535)";
      parsed.port = port;
    } else if (key == "smtp_account") {
      parsed.account = std::move(value);
    } else if (key == "smtp_password") {
      parsed.password = Secret(std::move(value));
    } else if (key == "smtp_security") {
      if (value != "starttls" && value != "tls")
        return where + "smtp_security \"" + value + "\" is neither starttls nor tls";
      parsed.security = value == "tls" ? SmtpSecurity::ImplicitTls : SmtpSecurity::StartTls;
    } else if (key == "smtp_ca_file") {
      if (!caFileExists(value)) return where + "smtp_ca_file \"" + value + "\" does not exist";
      parsed.caFile = std::move(value);
    } else {
      return where + "unknown key \"" + key + "\"";
    }
  }
  // Reached only when no line was refused.
  settings = std::move(parsed);
  return std::nullopt;
}

MailSettings LoadMailSettings(const std::filesystem::path& file) {
  MailSettings settings;
  settings.recipient = TARNWELL_CRASH_MAIL_ADDRESS;
  settings.server = TARNWELL_CRASH_SMTP_SERVER;
  settings.port = TARNWELL_CRASH_SMTP_PORT;
  settings.account = TARNWELL_CRASH_SMTP_ACCOUNT;

  const std::optional<std::string> text = ReadTrustedMailConfig(file);
  // An ignored file leaves refusal empty; only refused content sets it.
  if (!text) return settings;

  const auto refusal = ParseMailConfig(*text, settings, [](const std::string& caFile) {
    std::error_code error;
    // The overload with an error code returns false where the other would throw, so an unreachable
    // path reads as a missing file.
    return std::filesystem::is_regular_file(PathFromText(caFile), error);
  });
  if (refusal) {
    // settings still hold the defaults here, because a refused parse does not touch them.
    settings.refusal = TextFromPath(file) + ": " + *refusal;
    std::cerr << "mail configuration: refused: " << SafeText(settings.refusal) << '\n';
  }
  return settings;
}

}  // namespace tarnwell
