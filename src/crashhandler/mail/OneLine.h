#pragma once

#include <string>

namespace tarnwell {

// The text with its line breaks turned into spaces: a header item or a mail
// header holds a single line, and a break in a value could forge another.
std::string OneLine(std::string text);

}  // namespace tarnwell
