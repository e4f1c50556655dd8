/*
 * Keeps one contact as two lines, "name=" and "email=", in a file that is read and replaced
 * through a descriptor of its folder. Each operation opens that folder anew with OpenOwnFolder and
 * gives up when this fails, so nothing is held open between calls. Writing goes to a temporary
 * name first and a rename puts it in place, which leaves the previous contact intact if a step
 * before it fails.
 */
#include "crashhandler/mail/ContactMemory.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <system_error>

#include "crash/common/OwnFolder.h"
#include "crash/common/UniqueFd.h"
#include "crashhandler/mail/OneLine.h"

namespace tarnwell {

namespace {

constexpr std::string_view kName = "name=";
constexpr std::string_view kEmail = "email=";
// Must match the name the constructor appends to the folder: the methods take only the parent path
// from file_ and add this name themselves.
constexpr const char* kFileName = "contact.txt";
constexpr const char* kTemporaryName = "contact.txt.new";

// The file's text when it is a file of the user's in the user's own folder.
std::optional<std::string> ReadOwnFile(const std::filesystem::path& folder) {
  const UniqueFd dir = OpenOwnFolder(folder);
  if (!dir) return std::nullopt;
  // O_NONBLOCK keeps the open from hanging on a FIFO of that name, which the S_ISREG test then
  // turns down; O_NOFOLLOW makes the open fail on a symbolic link.
  const UniqueFd fd(::openat(dir.Get(), kFileName, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat info {};
  if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) return std::nullopt;
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = ::read(fd.Get(), buffer, sizeof buffer)) != 0;) {
    if (n < 0) return std::nullopt;
    text.append(buffer, static_cast<std::size_t>(n));
  }
  return text;
}

}  // namespace

std::optional<Contact> ContactMemory::Recall() const {
  if (file_.empty()) return std::nullopt;
  const std::optional<std::string> text = ReadOwnFile(file_.parent_path());
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  Contact contact;
  // Tells a file without either key from one whose values are empty: "name=" alone still yields a
  // contact. When a key is repeated, the last line wins.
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
  const UniqueFd dir = OpenOwnFolder(file_.parent_path());
  if (!dir) return false;
  // Owner-only from the first byte: an address is personal, even if not secret.
  UniqueFd fd = ReplaceWithOwnFile(dir.Get(), kTemporaryName);
  if (!fd) return false;
  // Recall reads line by line, so a line break inside a value would cut it short or start a second
  // entry.
  const std::string text =
      std::string(kName) + OneLine(contact.name) + "\n" + std::string(kEmail) + OneLine(contact.email) + "\n";
  bool written = ::fchmod(fd.Get(), 0600) == 0;
  for (std::size_t done = 0; written && done < text.size();) {
    const ssize_t n = ::write(fd.Get(), text.data() + done, text.size() - done);
    written = n > 0;
    if (written) done += static_cast<std::size_t>(n);
  }
  // Close comes first in the condition so that it runs even after a failed write, and its own
  // failure also keeps the file from being renamed.
  written = fd.Close() && written;
  if (!written || ::renameat(dir.Get(), kTemporaryName, dir.Get(), kFileName) != 0) {
    ::unlinkat(dir.Get(), kTemporaryName, 0);
    return false;
  }
  return true;
}

void ContactMemory::Forget() const {
  if (file_.empty()) return;
  const UniqueFd dir = OpenOwnFolder(file_.parent_path());
  if (dir) ::unlinkat(dir.Get(), kFileName, 0);
}

}  // namespace tarnwell
