/*
 * Reduces a reply body to ASCII in two stages: a charset is chosen, then one of three reducers
 * walks the bytes. ReplyText drives both stages. For XML media types the body alone decides and a
 * charset parameter is not consulted; for other types the parameter decides. The reducers only add
 * to the counter they are handed, so ReplyText sets it to zero first.
 */
#include "platform/http/ReplyText.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

#include "utils/AsciiText.h"

namespace tarnwell {
namespace {

// Media-type parameters are separated by blanks and tabs only.
std::string_view TrimTabs(std::string_view text) { return TrimBlanks(text, " \t"); }

enum class Charset { SingleByte, Utf8, Utf16Le, Utf16Be };

// Strips one pair of equal quotes. A lone quote or an unmatched pair is left as it stands, which
// the length check of 2 ensures.
std::string_view Unquote(std::string_view value) {
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    return value.substr(1, value.size() - 2);
  }
  return value;
}

// Unknown and empty names fall back to SingleByte. Plain "utf-16" says nothing of byte order and
// is read as little-endian.
Charset CharsetNamed(std::string_view name) {
  const std::string lower = AsciiLowerCase(TrimTabs(name));
  if (lower == "utf-8" || lower == "utf8") return Charset::Utf8;
  if (lower == "utf-16le" || lower == "utf-16" || lower == "unicode") return Charset::Utf16Le;
  if (lower == "utf-16be" || lower == "unicodefffe") return Charset::Utf16Be;
  return Charset::SingleByte;
}

// Expects a name already in lower case, as ReplyText passes it. The length check keeps a bare
// "+xml" from counting.
bool IsXmlType(const std::string& mediaType) {
  return mediaType == "text/xml" || mediaType == "application/xml" ||
         (mediaType.size() > 4 && mediaType.ends_with("+xml"));
}

// The charset of an XML body by its byte-order mark (which is then skipped)
// or its declaration; UTF-8 when it names none.
Charset XmlCharset(std::string_view& body) {
  // body is a reference, so the mark is gone for the reducer too; left in, it would turn into a
  // leading "?".
  if (body.starts_with("\xEF\xBB\xBF")) {
    body.remove_prefix(3);
    return Charset::Utf8;
  }
  if (body.starts_with("\xFF\xFE")) {
    body.remove_prefix(2);
    return Charset::Utf16Le;
  }
  if (body.starts_with("\xFE\xFF")) {
    body.remove_prefix(2);
    return Charset::Utf16Be;
  }
  if (body.starts_with("<?xml")) {
    // Only the declaration is searched, so the word "encoding" later in the document does not
    // match. Without a "?>" the search covers the whole body.
    const std::string_view declaration = body.substr(0, body.find("?>"));
    const auto key = declaration.find("encoding");
    if (key != std::string_view::npos) {
      // 8 is the length of "encoding". From encoding="ISO-8859-1" this leaves ="ISO-8859-1", and
      // the name then yields SingleByte.
      std::string_view rest = TrimTabs(declaration.substr(key + 8));
      if (rest.starts_with('=')) {
        rest = TrimTabs(rest.substr(1));
        // The search starts at 1, past the opening quote; when no blank follows, the value runs to
        // the end of the declaration.
        const auto end = rest.find_first_of(" \t\r\n", 1);
        return CharsetNamed(Unquote(rest.substr(0, end)));
      }
    }
  }
  return Charset::Utf8;
}

// Each well-formed sequence is one character; each byte of a broken one too.
std::string ReduceUtf8(std::string_view body, std::size_t& replaced) {
  std::string text;
  text.reserve(body.size());
  std::size_t i = 0;
  while (i < body.size()) {
    const auto lead = static_cast<unsigned char>(body[i]);
    if (lead < 0x80) {
      text += static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    // Other lead bytes (0x80 to 0xC1, and from 0xF5) start no well-formed sequence; length stays 0
    // and the byte is replaced alone.
    if (lead >= 0xC2 && lead <= 0xDF)
      length = 2;
    else if (lead >= 0xE0 && lead <= 0xEF)
      length = 3;
    else if (lead >= 0xF0 && lead <= 0xF4)
      length = 4;
    std::size_t taken = 1;
    while (length != 0 && taken < length && i + taken < body.size() &&
           (static_cast<unsigned char>(body[i + taken]) & 0xC0) == 0x80) {
      ++taken;
    }
    text += '?';
    ++replaced;
    i += (length != 0 && taken == length) ? length : 1;
  }
  return text;
}

std::string ReduceUtf16(std::string_view body, bool bigEndian, std::size_t& replaced) {
  std::string text;
  std::size_t i = 0;
  while (i + 1 < body.size()) {
    const auto first = static_cast<unsigned char>(body[i]);
    const auto second = static_cast<unsigned char>(body[i + 1]);
    // In little-endian order the bytes 41 00 give 0x0041, an "A"; in big-endian order they give
    // 0x4100, a "?".
    const auto unit = static_cast<std::uint16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    i += 2;
    if (unit < 0x80) {
      text += static_cast<char>(unit);
      continue;
    }
    // A surrogate pair is one character.
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < body.size()) {
      const auto a = static_cast<unsigned char>(body[i]);
      const auto b = static_cast<unsigned char>(body[i + 1]);
      const auto low = static_cast<std::uint16_t>(bigEndian ? (a << 8) | b : (b << 8) | a);
      // The second unit is consumed only if it completes the pair: D83D DE00 gives one "?".
      // Otherwise it is read on its own in the next round.
      if (low >= 0xDC00 && low <= 0xDFFF) i += 2;
    }
    text += '?';
    ++replaced;
  }
  // An odd byte at the end is half a unit and counts as one replaced character.
  if (i < body.size()) {
    text += '?';
    ++replaced;
  }
  return text;
}

std::string ReduceSingleByte(std::string_view body, std::size_t& replaced) {
  std::string text(body);
  for (char& c : text) {
    if (static_cast<unsigned char>(c) < 0x80) continue;
    c = '?';
    ++replaced;
  }
  return text;
}

}  // namespace

std::string ReplyText(std::string_view body, std::string_view contentType, std::size_t* replaced) {
  std::size_t ignored = 0;
  // The reducers need a counter in any case; ignored serves when the caller passes none.
  std::size_t& count = replaced ? *replaced : ignored;
  count = 0;
  const auto semicolon = contentType.find(';');
  const std::string mediaType = AsciiLowerCase(TrimTabs(contentType.substr(0, semicolon)));

  Charset charset = Charset::SingleByte;
  if (IsXmlType(mediaType)) {
    charset = XmlCharset(body);
  } else if (semicolon != std::string_view::npos) {
    std::string_view params = contentType.substr(semicolon + 1);
    while (!params.empty()) {
      const auto end = params.find(';');
      const std::string_view param = TrimTabs(params.substr(0, end));
      // params moves on before the parameter is examined, and becomes empty after the last one,
      // which ends the loop.
      params = end == std::string_view::npos ? std::string_view{} : params.substr(end + 1);
      const auto equals = param.find('=');
      if (equals != std::string_view::npos && AsciiLowerCase(TrimTabs(param.substr(0, equals))) == "charset") {
        // The first charset parameter decides, even when its name is unknown.
        charset = CharsetNamed(Unquote(TrimTabs(param.substr(equals + 1))));
        break;
      }
    }
  }

  switch (charset) {
    case Charset::Utf8: return ReduceUtf8(body, count);
    case Charset::Utf16Le: return ReduceUtf16(body, false, count);
    case Charset::Utf16Be: return ReduceUtf16(body, true, count);
    case Charset::SingleByte: break;
  }
  return ReduceSingleByte(body, count);
}

}  // namespace tarnwell
