// The text reply: the first line of the input is the Content-Type header's
// value, the rest the body.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "FuzzCheck.h"
#include "platform/http/ReplyText.h"

using tarnwell::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto [contentType, body] = tarnwell::fuzz::FirstLineAndRest(tarnwell::fuzz::Bytes(data, size));
  std::size_t replaced = 0;
  const std::string text = tarnwell::ReplyText(body, contentType, &replaced);
  Require(std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; }),
          "the text is 7-bit ASCII");
  Require(replaced <= static_cast<std::size_t>(std::count(text.begin(), text.end(), '?')),
          "every replaced character is a question mark");
  // No charset makes a character of less than one byte, and none more than one character.
  Require(text.size() <= body.size(), "never longer than the body");
  Require(tarnwell::ReplyText(body, contentType) == text, "the count changes nothing");
  return 0;
}
