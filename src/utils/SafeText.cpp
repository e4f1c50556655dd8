#include "utils/SafeText.h"

#include <cstdint>
#include <cstdio>
#include <optional>

namespace tarnwell {

namespace {

struct Range {
  char32_t first;
  char32_t last;
};

// Characters that steer or hide rather than show: C1 controls, the bidirectional
// marks, embeddings, overrides and isolates, the separators that break lines
// behind a reader's back, and the other invisible format characters.
constexpr Range kHidden[] = {
    {0x0080, 0x009F}, {0x00AD, 0x00AD}, {0x061C, 0x061C}, {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
    {0x2060, 0x206F}, {0xFEFF, 0xFEFF}, {0xFFF9, 0xFFFB}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0000, 0xE007F},
};

bool IsHidden(char32_t c) {
  for (const Range& r : kHidden) {
    if (c >= r.first && c <= r.last) return true;
  }
  return false;
}

struct Decoded {
  char32_t code;
  std::size_t length;
};

// The well-formed UTF-8 character at the start of text, if one is there.
std::optional<Decoded> DecodeUtf8(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  std::size_t length = 0;
  char32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1F;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0F;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07;
  } else {
    return std::nullopt;
  }
  if (text.size() < length) return std::nullopt;
  for (std::size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return std::nullopt;
    code = (code << 6) | (next & 0x3F);
  }
  const char32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < least[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

void AppendByte(std::string& out, unsigned char byte) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned>(byte));
  out += escaped;
}

void AppendCode(std::string& out, char32_t code) {
  char escaped[16];
  std::snprintf(escaped, sizeof escaped, "\\u{%04X}", static_cast<unsigned>(code));
  out += escaped;
}

}  // namespace

std::string SafeText(std::string_view text, Tabs tabs) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto byte = static_cast<unsigned char>(text[0]);
    std::size_t used = 1;
    if (byte == '\n' || (byte == '\t' && tabs == Tabs::Kept) || (byte == '\r' && text.size() > 1 && text[1] == '\n')) {
      out += text[0];
    } else if (byte < 0x20 || byte == 0x7F) {
      AppendByte(out, byte);
    } else if (byte < 0x80) {
      out += text[0];
    } else if (const auto decoded = DecodeUtf8(text)) {
      used = decoded->length;
      if (IsHidden(decoded->code)) {
        AppendCode(out, decoded->code);
      } else {
        out.append(text.substr(0, used));
      }
    } else if (byte <= 0x9F) {
      // A raw C1 byte is a control to a terminal that is not in UTF-8.
      AppendByte(out, byte);
    } else {
      out += text[0];
    }
    text.remove_prefix(used);
  }
  return out;
}

}  // namespace tarnwell
