/*
 * Checks the text-level parts of the terminal dialogs: decoding raw input bytes into keys,
 * formatting labels, footers and progress lines, and looking up cursor control for a terminal
 * type. Except for the last, which depends on TERM, these work on plain strings, so no terminal is
 * needed.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/terminal/DialogText.h"
#include "platform/terminal/LineControl.h"
#include "platform/terminal/TerminalKeys.h"

namespace tarnwell {
namespace {

struct KeysCase {
  const char* name;
  std::string bytes;
  std::vector<Key> expected;
};

// An arrow key sends Esc too; taken for the Esc key it would cancel a download.
TEST(TerminalKeysTest, OnlyALoneEscIsTheEscKey) {
  const Key esc{KeyKind::Escape};
  // An escape sequence is swallowed up to its final byte and no further: in "\x1b[1;5C2" the C
  // ends it and the 2 is a key again. Control strings such as OSC run on to BEL or to Esc with a
  // backslash, so an Esc followed by anything else stays part of the string. An empty list means
  // that no key comes out.
  const KeysCase cases[] = {
      {"lone Esc", "\x1b", {esc}},
      {"Esc twice", "\x1b\x1b", {esc, esc}},
      {"arrow up", "\x1b[A", {}},
      {"Ctrl+arrow, then 2", "\x1b[1;5C2", {{KeyKind::Character, '2'}}},
      {"F1 (SS3)", "\x1bOP", {}},
      {"Alt+x", "\x1bx", {}},
      {"Ctrl+C, Ctrl+D", "\x03\x04", {{KeyKind::Interrupt}, {KeyKind::EndOfInput}}},
      {"CR and LF", "\r\n", {{KeyKind::Enter}, {KeyKind::Enter}}},
      {"letters; other control bytes dropped", "y\x01N", {{KeyKind::Character, 'y'}, {KeyKind::Character, 'N'}}},
      // The terminal's own answers to text it was shown choose nothing.
      {"OSC colour reply, ST", "\x1b]11;rgb:ffff/ffff/ffff\x1b\\", {}},
      {"OSC colour reply, BEL, then 2",
       "\x1b]10;rgb:0000/0000/0000\x07"
       "2",
       {{KeyKind::Character, '2'}}},
      {"DCS reply", "\x1bP1$r0m\x1b\\", {}},
      {"APC, PM, SOS", "\x1b_1\x07\x1b^1\x07\x1bX1\x1b\\", {}},
      {"designate charset, then y", "\x1b(By", {{KeyKind::Character, 'y'}}},
      {"Esc inside a string ends nothing",
       "\x1b]1\x1b"
       "1\x07",
       {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(DecodeKeys(c.bytes), c.expected);
  }
}

TEST(TerminalKeysTest, AStringSplitOverReadsIsDroppedWhole) {
  // One decoder serves all three reads because it carries its state across them. The Esc that ends
  // the second read is not reported as a key: it is still inside the string, and the backslash
  // opening the third read completes the terminator, leaving only the 1.
  KeyDecoder decoder;
  EXPECT_EQ(decoder.Decode("\x1b]11;rgb:ff"), std::vector<Key>{});
  EXPECT_EQ(decoder.Decode("ff/1111/2222\x1b"), std::vector<Key>{});
  EXPECT_EQ(decoder.Decode("\\1"), (std::vector<Key>{{KeyKind::Character, '1'}}));
}

TEST(DialogTextTest, LabelsFootersAndTheProgressLine) {
  EXPECT_EQ(ButtonLabel("  Cancel Download  "), "Cancel Download");
  EXPECT_EQ(ButtonLabel("&Yes"), "Yes");
  EXPECT_EQ(ButtonLabel("Save && quit"), "Save & quit");
  EXPECT_EQ(MnemonicKey("&No"), 'n');
  // A doubled ampersand stands for a literal one and marks no shortcut key.
  EXPECT_EQ(MnemonicKey("Save && quit"), '\0');
  EXPECT_EQ(PlainFooter("Click <a href=\"http://h:8/p?a=1&amp;b=2\">here</a> to visit our downloads page."),
            "Click here (http://h:8/p?a=1&b=2) to visit our downloads page.");
  EXPECT_EQ(PlainFooter("no link"), "no link");
  // Broken at blanks within the width less its last column; a longer word stays whole.
  EXPECT_EQ(Wrapped("aaa bbb ccc", 8), "aaa bbb\nccc\n");
  // Width 7 leaves 6 usable columns, so "aaa bbb" with its 7 characters has to break. The indent
  // goes before continuation lines only.
  EXPECT_EQ(Wrapped("aaa bbb ccc", 7, "  "), "aaa\n  bbb\n  ccc\n");
  EXPECT_EQ(Wrapped("abcdefghij k", 5), "abcdefghij\nk\n");
  EXPECT_EQ(Wrapped("", 5), "\n");
  EXPECT_EQ(Wrapped("  1. aaa bbb", 9, "     "), "  1. aaa\n     bbb\n");
  EXPECT_EQ(Wrapped("aaa bbb ccc", std::nullopt), "aaa bbb ccc\n");

  // Truncated like the bar: 999 of 1000 is not yet full.
  EXPECT_EQ(ProgressLine(50, 0, 100, "Time remaining: 3 seconds", 80),
            "[############------------]  50%  Time remaining: 3 seconds");
  // The bar narrows to 10 cells here, yet the line is 52 characters for a width of 50: the text is
  // not cut to fit.
  EXPECT_EQ(ProgressLine(0, 0, 100, "Estimated time remaining: unknown", 50),
            "[----------]   0%  Estimated time remaining: unknown");
  EXPECT_EQ(ProgressLine(100, 0, 100, "x", 30), "[##########] 100%  x");
}

TEST(LineControlTest, ComesFromTheTerminfoEntryOfTerm) {
  // Copied into a string at once, since setenv may invalidate the pointer; afterwards saved only
  // tells whether TERM was set.
  const char* saved = std::getenv("TERM");
  const std::string previous = saved != nullptr ? saved : "";
  setenv("TERM", "xterm", 1);
  const auto xterm = QueryLineControl(-1);
  setenv("TERM", "dumb", 1);
  const auto dumb = QueryLineControl(-1);
  // TERM is put back before the first ASSERT, which would return early and leave later tests with
  // "dumb".
  if (saved != nullptr) {
    setenv("TERM", previous.c_str(), 1);
  } else {
    unsetenv("TERM");
  }
  ASSERT_TRUE(xterm.has_value());
  EXPECT_EQ(xterm->UpOneLine, "\x1b[A");
  EXPECT_EQ(xterm->ReturnToStart, "\r");
  EXPECT_EQ(xterm->ClearToEnd, "\x1b[K");
  // A dumb terminal cannot clear a line: progress then comes as plain lines.
  EXPECT_FALSE(dumb.has_value());
}

}  // namespace
}  // namespace tarnwell
