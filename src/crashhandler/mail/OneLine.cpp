/*
 * Replaces each CR and LF in place, so CRLF becomes two spaces and the length never changes.
 */
#include "crashhandler/mail/OneLine.h"

namespace tarnwell {

std::string OneLine(std::string text) {
  for (char& c : text) {
    if (c == '\n' || c == '\r') c = ' ';
  }
  return text;
}

}  // namespace tarnwell
