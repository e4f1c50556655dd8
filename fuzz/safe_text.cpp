// Text from outside as it may reach a terminal, a file or a mail.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzCheck.h"
#include "utils/SafeText.h"

using tarnwell::Tabs;
using tarnwell::fuzz::Require;

namespace {

// The length of the well-formed UTF-8 character at i with its code, or 0.
std::size_t Utf8At(std::string_view s, std::size_t i, char32_t& code) {
  const auto lead = static_cast<unsigned char>(s[i]);
  std::size_t length = lead >= 0xC2 && lead <= 0xDF   ? 2
                       : lead >= 0xE0 && lead <= 0xEF ? 3
                       : lead >= 0xF0 && lead <= 0xF4 ? 4
                                                      : 0;
  if (length == 0 || i + length > s.size()) return 0;
  code = lead & (length == 2 ? 0x1F : length == 3 ? 0x0F : 0x07);
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(s[i + k]);
    if ((next & 0xC0) != 0x80) return 0;
    code = (code << 6) | (next & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

// No ESC, no other C0 control but the line feed, a tab where kept and a
// carriage return before a line feed, no DEL, and no C1 control: neither a
// raw byte 0x80-0x9F outside a UTF-8 character nor U+0080-U+009F encoded.
void RequireHarmless(std::string_view s, Tabs tabs) {
  for (std::size_t i = 0; i < s.size();) {
    const auto byte = static_cast<unsigned char>(s[i]);
    if (byte < 0x80) {
      const bool allowed = byte >= 0x20 ? byte != 0x7F
                                        : byte == '\n' || (byte == '\t' && tabs == Tabs::Kept) ||
                                              (byte == '\r' && i + 1 < s.size() && s[i + 1] == '\n');
      Require(allowed, "no ESC or other control byte");
      ++i;
      continue;
    }
    char32_t code = 0;
    if (const std::size_t length = Utf8At(s, i, code)) {
      Require(code < 0x80 || code > 0x9F, "no C1 control character");
      Require(code != 0x202E && code != 0x2066 && code != 0xFEFF, "no bidirectional or invisible character");
      i += length;
      continue;
    }
    Require(byte > 0x9F, "no raw C1 byte");
    ++i;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = tarnwell::fuzz::Bytes(data, size);
  for (const Tabs tabs : {Tabs::Kept, Tabs::WrittenOut}) {
    const std::string safe = tarnwell::SafeText(text, tabs);
    RequireHarmless(safe, tabs);
    Require(tarnwell::SafeText(safe, tabs) == safe, "applying it twice changes nothing more");
  }
  return 0;
}
