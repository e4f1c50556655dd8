/*
 * Replaces a placeholder in a text, working from left to right.
 */
#include "crash/common/Placeholder.h"

namespace tarnwell {

std::string Expand(std::string_view pattern, std::string_view placeholder, const std::string& value) {
  std::string text(pattern);
  // The search resumes behind the inserted value, so a placeholder within value is not expanded
  // again.
  for (auto at = text.find(placeholder); at != std::string::npos; at = text.find(placeholder, at + value.size())) {
    text.replace(at, placeholder.size(), value);
  }
  return text;
}

}  // namespace tarnwell
