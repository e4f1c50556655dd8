/*
 * Stores a contact as two prefixed lines and parses them back, leaving file access to the
 * contactfile functions. An empty path switches all three operations off.
 */
#include "crashhandler/mail/ContactMemory.h"

#include <sstream>

#include "crashhandler/mail/ContactFile.h"
#include "crashhandler/mail/OneLine.h"

namespace tarnwell {

namespace {

constexpr std::string_view kName = "name=";
constexpr std::string_view kEmail = "email=";
// Must stay the name the constructor appends to the folder, or File() would name a different file
// from the one used here.
constexpr const char* kFileName = "contact.txt";

}  // namespace

std::optional<Contact> ContactMemory::Recall() const {
  if (file_.empty()) return std::nullopt;
  const std::optional<std::string> text = contactfile::Read(file_.parent_path(), kFileName);
  if (!text) return std::nullopt;
  std::istringstream in(*text);
  Contact contact;
  // Tells a file with no known line (nullopt) from one whose values are empty, which still gives a
  // contact.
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
  // Recall reads one line per value, so a line break left in a name would cut it short and could
  // begin an email= line of its own.
  return contactfile::Write(file_.parent_path(), kFileName,
                            std::string(kName) + OneLine(contact.name) + "\n" + std::string(kEmail) +
                                OneLine(contact.email) + "\n");
}

void ContactMemory::Forget() const {
  if (!file_.empty()) contactfile::Remove(file_.parent_path(), kFileName);
}

}  // namespace tarnwell
