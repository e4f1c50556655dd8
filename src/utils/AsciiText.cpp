/*
 * Compares, searches and trims text byte by byte; each case-blind test goes through AsciiLower, so
 * equality, order and search agree on which letters match.
 */
#include "utils/AsciiText.h"

#include <algorithm>

namespace tarnwell {

char AsciiLower(char c) noexcept { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLowerCase(std::string_view text) {
  std::string result(text);
  std::transform(result.begin(), result.end(), result.begin(), AsciiLower);
  return result;
}

bool SameTextIgnoringCase(std::string_view a, std::string_view b) noexcept {
  // The sizes must be compared first, because std::equal reads as many bytes from b as a has.
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return AsciiLower(x) == AsciiLower(y); });
}

bool LessIgnoringCase(std::string_view a, std::string_view b) noexcept {
  // Compared as unsigned bytes, so names with bytes above 127 sort after ASCII.
  return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return static_cast<unsigned char>(AsciiLower(x)) < static_cast<unsigned char>(AsciiLower(y));
  });
}

bool ContainsIgnoringCase(std::string_view text, std::string_view part) noexcept {
  // An empty part is found at the start of any text except an empty one, where start and end
  // coincide and the result is false.
  return std::search(text.begin(), text.end(), part.begin(), part.end(),
                     [](char x, char y) { return AsciiLower(x) == AsciiLower(y); }) != text.end();
}

std::string_view TrimBlanks(std::string_view text, std::string_view blanks) noexcept {
  const auto first = text.find_first_not_of(blanks);
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(blanks);
  // The result points into the caller's text and must not outlive it.
  return text.substr(first, last - first + 1);
}

}  // namespace tarnwell
