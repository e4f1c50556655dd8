/*
 * Checks that text from outside is made printable: control bytes, raw and encoded C1 codes and
 * invisible or direction-changing characters come out as visible escapes, while ordinary UTF-8 and
 * line ends pass through.
 */
#include "utils/SafeText.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

struct SafeCase {
  std::string In;
  std::string Out;
  Tabs TabUse = Tabs::Kept;
};

TEST(SafeText, WritesOutWhatCouldSteerATerminal) {
  // The row with a NUL passes its length of 8, as a plain literal would stop at the NUL. A
  // carriage return is kept only before a line feed.
  const SafeCase cases[] = {
      {"HTTP/1.1 404 Not Found", "HTTP/1.1 404 Not Found"},
      {"two\nlines\r\nand \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80",
       "two\nlines\r\nand \xC3\xA4 \xE2\x82\xAC \xF0\x9F\x98\x80"},
      {"\x1b]52;c;ZWNobyBoaQ==\x07", "\\x1B]52;c;ZWNobyBoaQ==\\x07"},
      {"\x1b[2Jbare\rreturn", "\\x1B[2Jbare\\x0Dreturn"},
      {std::string("nul\0del\x7f", 8), "nul\\x00del\\x7F"},
      {"a\tb", "a\tb"},
      {"a\tb", "a\\x09b", Tabs::WrittenOut},
      {"raw \x9b"
       "31m and \x9d",
       "raw \\x9B31m and \\x9D"},
      {"utf8 \xC2\x9B"
       "31m \xC2\x9D",
       "utf8 \\u{009B}31m \\u{009D}"},
      {"evil\xE2\x80\xAEnib.exe", "evil\\u{202E}nib.exe"},
      {"\xE2\x81\xA6x\xE2\x81\xA9 \xE2\x80\x8B \xEF\xBB\xBF \xE2\x80\xA8",
       "\\u{2066}x\\u{2069} \\u{200B} \\u{FEFF} \\u{2028}"},
      {"tag \xF3\xA0\x80\x81", "tag \\u{E0001}"},
      // Not UTF-8: the lead byte stays, the C1 byte it would have needed does not.
      {"\xC2\x1b"
       "c \xE2\x80",
       "\xC2\\x1B"
       "c \xE2\\x80"},
      {"\xC0\x9B", "\xC0\\x9B"},  // an overlong C1 is still raw C1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    const std::string once = SafeText(c.In, c.TabUse);
    EXPECT_EQ(once, c.Out);
    // A second pass must change nothing, so the backslashes of the escapes are not escaped again.
    EXPECT_EQ(SafeText(once, c.TabUse), once);
  }
}

}  // namespace
}  // namespace tarnwell
