#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell {

// The most of an outside text that an error message quotes.
inline constexpr std::size_t kMessageQuoteLimit = 200;

// text as an error message may show it: the user name and password of every
// URL in it left out, unprintable bytes written as \xNN, and at most
// kMessageQuoteLimit characters, a longer text cut to end in "...".
std::string QuoteForMessage(std::string_view text);

}  // namespace tarnwell
