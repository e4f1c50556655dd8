/*
 * Checks an address by hand in one pass from left to right: split at the single "@", test the
 * local part, then walk the domain label by label. Characters are compared as ASCII ranges, so the
 * locale has no influence and non-ASCII letters are refused.
 */
#include "crashhandler/mail/EmailAddress.h"

#include <string_view>

namespace tarnwell {

namespace {

bool IsAtomChar(char c) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  return std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) != std::string_view::npos;
}

bool IsLabel(std::string_view label) {
  if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
  for (const char c : label) {
    const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    if (!alnum && c != '-') return false;
  }
  return true;
}

}  // namespace

bool IsEmailAddress(std::string_view text) {
  const std::size_t at = text.find('@');
  if (at == std::string_view::npos || text.find('@', at + 1) != std::string_view::npos || text.size() > 254) {
    return false;
  }
  const std::string_view local = text.substr(0, at);
  const std::string_view domain = text.substr(at + 1);
  // Dots may only separate non-empty pieces: ".a", "a." and "a..b" all fail here, which lets the
  // loop below accept every dot it meets.
  if (local.empty() || local.size() > 64 || local.front() == '.' || local.back() == '.' ||
      local.find("..") != std::string_view::npos) {
    return false;
  }
  for (const char c : local) {
    if (c != '.' && !IsAtomChar(c)) return false;
  }
  if (domain.find('.') == std::string_view::npos) return false;
  std::size_t start = 0;
  for (;;) {
    // For "mail.example" the first dot is at 4, so "mail" is tested, then "example" from 5 to the
    // end. A trailing dot leaves an empty last label, which IsLabel refuses.
    const std::size_t dot = domain.find('.', start);
    if (!IsLabel(domain.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start))) {
      return false;
    }
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace tarnwell
