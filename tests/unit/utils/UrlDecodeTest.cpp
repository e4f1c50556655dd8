/*
 * Pins down URL decoding: which text comes out of valid input, and which exception class, message
 * and position come out of a malformed escape. Both tables run through UrlDecode row by row, and a
 * failed row does not stop the ones after it.
 */
#include "utils/UrlDecode.h"

#include <gtest/gtest.h>

#include <string>

namespace tarnwell {
namespace {

struct DecodeCase {
  std::string In;
  std::string Out;
};

TEST(UrlDecode, DecodesEscapesAndCopiesTheRest) {
  // Inputs and outputs are std::string with explicit lengths where a zero byte occurs, since
  // building from a plain literal would stop at it. In the "ab" row the bad "%zz" after the zero
  // raises nothing, because decoding has already ended.
  const DecodeCase cases[] = {
      {"Fw%20Update.bin", "Fw Update.bin"},
      {"a+b", "a b"},
      {"100%%.bin", "100%.bin"},
      {"%41%6a%6A", "Ajj"},  // either case
      {"%%", "%"},
      {"%%%41", "%A"},  // "%%" is consumed as a pair before the escape
      {"%e4.bin", "\xe4.bin"},
      {"a%00b", std::string("a\0b", 3)},  // an escaped zero is data
      {std::string("ab\0%zz", 6), "ab"},  // a literal zero ends the text
      {"fw.bin?v=2&x=%2F", "fw.bin?v=2&x=/"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    EXPECT_EQ(UrlDecode(c.In), c.Out);
  }
}

struct FailureCase {
  std::string In;
  const char* ClassName;
  std::string Message;
};

TEST(UrlDecode, MalformedEscapeNamesClassAndPositionOfThePercent) {
  const char* kShort = "EWebBrokerException";
  const char* kBad = "EConvertError";
  // Positions count from 1 and point at the percent sign: in "a+%%b%G1" the pair takes 3 and 4, so
  // the bad escape is at 6. Too few characters after the percent is decided before the digits are
  // looked at, so "%z" is kShort although z is no hex digit. A zero byte also cuts an escape
  // short. That row's literal is split because "\01" would be read as a single octal escape.
  const FailureCase cases[] = {
      {"name%", kShort, "Error decoding URL style (%XX) encoded string at position 5"},
      {"name%4", kShort, "Error decoding URL style (%XX) encoded string at position 5"},
      {"%", kShort, "Error decoding URL style (%XX) encoded string at position 1"},
      {"%z", kShort, "Error decoding URL style (%XX) encoded string at position 1"},
      {std::string("ab%4\0"
                   "1",
                   6),
       kShort, "Error decoding URL style (%XX) encoded string at position 3"},
      {"a%zz.bin", kBad, "Invalid URL encoded character (%zz) at position 2"},
      {"%4g", kBad, "Invalid URL encoded character (%4g) at position 1"},
      {"a+%%b%G1", kBad, "Invalid URL encoded character (%G1) at position 6"},
      {"fw%\033c.bin", kBad, "Invalid URL encoded character (%\\x1Bc) at position 3"},  // shown, not obeyed
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.In);
    try {
      UrlDecode(c.In);
      ADD_FAILURE() << "no exception";
    } catch (const Exception& e) {
      EXPECT_EQ(e.ClassName(), c.ClassName);
      EXPECT_EQ(e.Message(), c.Message);
    }
  }
}

TEST(UrlDecode, FailuresDeriveFromTheProgramsBase) {
  EXPECT_THROW(UrlDecode("%"), EWebBrokerException);
  EXPECT_THROW(UrlDecode("%zz"), EConvertError);
  try {
    UrlDecode("%zz");
  } catch (const Exception& e) {
    // Ordered from the thrown class down to the base. If nothing were thrown this check would be
    // skipped, but the EXPECT_THROW above covers that.
    EXPECT_EQ(e.ClassNames(), (std::vector<std::string_view>{"EConvertError", "Exception"}));
  }
}

}  // namespace
}  // namespace tarnwell
