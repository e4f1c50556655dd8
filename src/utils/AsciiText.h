#pragma once

#include <string>
#include <string_view>

namespace tarnwell {

// Text helpers that fold only the ASCII letters A to Z, whatever the process
// locale: header names, URL schemes, file names and switches compare this way.

char AsciiLower(char c) noexcept;
std::string AsciiLowerCase(std::string_view text);
bool SameTextIgnoringCase(std::string_view a, std::string_view b) noexcept;
bool LessIgnoringCase(std::string_view a, std::string_view b) noexcept;
bool ContainsIgnoringCase(std::string_view text, std::string_view part) noexcept;

// text without the given characters at either end.
std::string_view TrimBlanks(std::string_view text, std::string_view blanks = " \t\r\n") noexcept;

}  // namespace tarnwell
