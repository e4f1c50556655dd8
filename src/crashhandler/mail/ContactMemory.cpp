#include "crashhandler/mail/ContactMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <system_error>

#include "crash/common/UniqueFd.h"
#include "crashhandler/mail/OneLine.h"

namespace tarnwell {

namespace {

constexpr std::string_view kName = "name=";
constexpr std::string_view kEmail = "email=";

}  // namespace

std::optional<Contact> ContactMemory::Recall() const {
  if (file_.empty()) return std::nullopt;
  std::ifstream in(file_);
  if (!in) return std::nullopt;
  Contact contact;
  bool any = false;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with(kName)) {
      contact.name = line.substr(kName.size());
      any = true;
    } else if (line.starts_with(kEmail)) {
      contact.email = line.substr(kEmail.size());
      any = true;
    }
  }
  if (!any) return std::nullopt;
  return contact;
}

bool ContactMemory::Remember(const Contact& contact) const {
  if (file_.empty()) return false;
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  const std::filesystem::path temporary = file_.string() + ".new";
  // Owner-only from the first byte: an address is personal, even if not secret.
  UniqueFd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) return false;
  const std::string text =
      std::string(kName) + OneLine(contact.name) + "\n" + std::string(kEmail) + OneLine(contact.email) + "\n";
  bool written = ::fchmod(fd.Get(), 0600) == 0;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  written = fd.Close() && written;
  if (!written || ::rename(temporary.c_str(), file_.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

void ContactMemory::Forget() const {
  if (file_.empty()) return;
  std::error_code ignored;
  std::filesystem::remove(file_, ignored);
}

}  // namespace tarnwell
