#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tarnwell {

// The text of a reply body, reduced to 7-bit ASCII: the body is decoded with
// the charset of contentType (for XML types: its byte-order mark or XML
// declaration), then each character outside ASCII becomes one "?". Without a
// charset, or with one not known here, each byte is one character. Nothing is
// trimmed. replaced, when given, receives how many characters became "?".
std::string ReplyText(std::string_view body, std::string_view contentType, std::size_t* replaced = nullptr);

}  // namespace tarnwell
