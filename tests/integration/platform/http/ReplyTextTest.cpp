#include <gtest/gtest.h>

#include "platform/http/ReplyText.h"

namespace tarnwell {
namespace {

TEST(ReplyText, DecodesByCharsetThenMasksEachNonAsciiCharacter) {
  const struct {
    const char* contentType;
    // Bodies with zero bytes are built with an explicit length, since a bare literal would end at
    // the first zero. In the utf-16be case the pair D83D DE00 is one character, hence "h?".
    std::string body;
    std::string text;
  } cases[] = {
      {"", "a\xE9\xFF z", "a?? z"},
      {"text/plain", "caf\xC3\xA9", "caf??"},
      {"text/plain; charset=iso-8859-1", "caf\xE9", "caf?"},
      {"text/plain; charset=no-such-charset", "caf\xC3\xA9", "caf??"},
      {"text/plain; charset=utf-8", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80.", "caf? ? ?."},
      {"text/plain;charset=\"UTF-8\"", "\xC3\xA9", "?"},
      {"text/plain; format=flowed; charset=utf-8", "\xC3\xA9", "?"},
      // Broken sequences: each stray byte is one character.
      {"text/plain; charset=utf-8", "a\xC3z\x80\x80", "a?z??"},
      {"text/plain; charset=utf-8", "\xEF\xBB\xBFurl", "?url"},
      {"text/plain; charset=utf-16le", std::string("h\0\xE9\0i\0", 6), "h?i"},
      {"text/plain; charset=utf-16be", std::string("\0h\xD8\x3D\xDE\x00", 6), "h?"},
      // XML: byte-order mark or declaration, not the header's charset.
      {"text/xml; charset=iso-8859-1", "\xEF\xBB\xBF<a>\xC3\xA9</a>", "<a>?</a>"},
      {"application/xml", "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>\xC3\xA9</a>",
       "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><a>?"
       "?</a>"},
      {"application/atom+xml", "<a>\xC3\xA9</a>", "<a>?</a>"},
      {"application/xml", std::string("\xFF\xFE<\0\xE9\0", 6), "<?"},
      // Nothing is trimmed.
      {"text/plain", "\r\n", "\r\n"},
      {"text/plain", "  http://h/f.bin\t\r\n", "  http://h/f.bin\t\r\n"},
      {"text/plain", std::string("a\0b", 3), std::string("a\0b", 3)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.contentType) + " | " + c.body);
    EXPECT_EQ(ReplyText(c.body, c.contentType), c.text);
  }
}

}  // namespace
}  // namespace tarnwell
