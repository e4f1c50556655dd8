// The administrator's crash mail configuration file.

#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzCheck.h"
#include "crashhandler/mail/MailConfig.h"

using tarnwell::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarnwell::fuzz::Bytes(data, size);
  tarnwell::MailSettings settings;
  // Known values go in before the parse, so a refusal that has already overwritten one shows up
  // below.
  settings.recipient = "support@dolvin.example";
  settings.server = "mail.dolvin.example";
  settings.account = "SmtpUser";
  // Any name but one is a missing file, so both answers are reached.
  const auto caFileExists = [](const std::string& path) { return path == "/etc/ssl/certs/ca.pem"; };
  const auto refusal = tarnwell::ParseMailConfig(text, settings, caFileExists);
  if (refusal) {
    Require(refusal->starts_with("line "), "a refusal names its line");
    // Port 25, StartTls, the empty password and the empty caFile are not set above: they are the
    // defaults of MailSettings, so changing a default there means changing it here.
    Require(settings.recipient == "support@dolvin.example" && settings.server == "mail.dolvin.example" &&
                settings.account == "SmtpUser" && settings.port == 25 && settings.password.Empty() &&
                settings.security == tarnwell::SmtpSecurity::StartTls && settings.caFile.empty(),
            "a refused file changes nothing");
    return 0;
  }
  Require(settings.port >= 1 && settings.port <= 65535, "a port number");
  // The parser was given this same callback, so a non-empty path passes only if it is the one
  // accepted above.
  Require(settings.caFile.empty() || caFileExists(settings.caFile), "a CA file that exists");
  return 0;
}
