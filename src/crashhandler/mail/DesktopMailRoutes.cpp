#include "crashhandler/mail/DesktopMailRoutes.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <string>
#include <system_error>
#include <vector>

#include "utils/SafeText.h"

extern char** environ;

namespace tarnwell {

namespace {

// Runs a program found on PATH, without a shell, and waits for it; true when it exited with 0.
bool RunAndWait(std::vector<std::string> command) {
  std::vector<char*> argv;
  for (std::string& a : command) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int error = posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    std::cerr << "tarnwell-crashhandler: could not start " << SafeText(command.front()) << ": "
              << std::generic_category().message(error) << '\n';
    return false;
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return false;
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return true;
  std::cerr << "tarnwell-crashhandler: " << SafeText(command.front()) << " failed\n";
  return false;
}

// At most limit bytes, cut at a UTF-8 character boundary.
std::string Shortened(const std::string& text, std::size_t limit) {
  if (text.size() <= limit) return text;
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return text.substr(0, cut);
}

std::string PercentEncoded(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    const bool unreserved = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                            c == '.' || c == '_' || c == '~';
    if (unreserved) {
      out += static_cast<char>(c);
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

bool WriteAttachment(const std::filesystem::path& file, const std::string& bytes) {
  std::ofstream out(file, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out.flush());
}

}  // namespace

std::string MailtoLink(const MailMessage& message) {
  return "mailto:" + PercentEncoded(message.to) + "?subject=" + PercentEncoded(message.subject) +
         "&body=" + PercentEncoded(Shortened(message.body, kMailtoBodyLimit));
}

bool XdgEmailRoute::Send(const MailMessage& message, const StageReport&) {
  std::error_code error;
  std::filesystem::create_directories(folder_, error);
  std::filesystem::permissions(folder_, std::filesystem::perms::owner_all, error);
  std::vector<std::string> command{"xdg-email",     "--utf8", "--subject",
                                   message.subject, "--body", Shortened(message.body, kArgumentBodyLimit)};
  for (const MailAttachment& attachment : message.attachments) {
    const std::filesystem::path file = folder_ / attachment.name;
    if (!WriteAttachment(file, attachment.bytes)) {
      std::cerr << "tarnwell-crashhandler: could not write " << std::quoted(SafeText(file.string())) << '\n';
      return false;
    }
    command.insert(command.end(), {"--attach", file.string()});
  }
  command.push_back(message.to);
  return RunAndWait(std::move(command));
}

bool MailtoRoute::Send(const MailMessage& message, const StageReport&) {
  return RunAndWait({"xdg-open", MailtoLink(message)});
}

}  // namespace tarnwell
