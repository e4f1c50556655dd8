#include <gtest/gtest.h>

#include "WorkflowDoubles.h"
#include "dmApplication/DownloadName.h"
#include "utils/UrlDecode.h"

namespace tarnwell::test {
namespace {

TEST(DownloadName, IsTheDecodedLastSegmentOfTheUrl) {
  const std::pair<const char*, const char*> cases[] = {
      {"http://host/fw/Fw%20Update.bin", "Fw Update.bin"},
      {"http://host/get.aspx?file=a+b.bin", "get.aspx?file=a b.bin"},  // the query stays in the name
      {"http://host/100%%.bin", "100%.bin"},
      {"http://host\\dir\\fw.bin", "fw.bin"},
      {"c:fw.bin", "fw.bin"},
      {"fw.bin", "fw.bin"},
      {" ", " "},  // a reply of blanks is a URL like any other
      {"http://host/Fw%C3%A4%E2%82%AC.bin", "Fw\xC3\xA4\xE2\x82\xAC.bin"},
  };
  for (const auto& [reply, name] : cases) {
    SCOPED_TRACE(reply);
    EXPECT_EQ(DownloadFileName(reply), name);
  }
  const std::string longest(255, 'x');
  EXPECT_EQ(DownloadFileName("http://host/" + longest), longest);
}

TEST(DownloadName, NamesThatCouldLeaveTheFolderOrNameNoFileAreRefused) {
  const char* replies[] = {
      "http://host/fw/",                 // nothing after the last "/"
      "http://host/..",                  //
      "http://host/%2E",                 //
      "http://host/..%2F..%2Fx",         // decoded "/" climbs out
      "http://host/%2E%2E%5Cx",          // decoded "\"
      "http://host/fw.bin%3Aevil.exe",   // decoded ":": a stream of fw.bin on Windows
      "http://host/C%3Ax",               // drive-relative on Windows
      "http://host/a%00b",               // zero byte
      "http://host/a%0Ab",               // control character
      "http://host/a%7Fb",               // DEL
      "http://host/.bashrc",             // hidden: the listing would never find it again
      "http://host/%2Eprofile",          //
      "http://host/a%9Bb",               // raw C1 control
      "http://host/a%C2%9Bb",            // C1 control in UTF-8
      "http://host/fw%E2%80%AEnib.exe",  // right-to-left override
      "http://host/fw%E2%81%A6.bin",     // isolate
      "http://host/fw%E2%80%8B.bin",     // zero width space
  };
  for (const char* reply : replies) {
    SCOPED_TRACE(reply);
    try {
      DownloadFileName(reply);
      ADD_FAILURE() << "accepted";
    } catch (const EInvalidDownloadName& e) {
      EXPECT_NE(e.Message().find("The update reply \"" + std::string(reply) + "\""), std::string::npos) << e.Message();
    }
  }
}

TEST(DownloadName, ANameLongerThanTheFileSystemTakesIsRefused) {
  EXPECT_THROW(DownloadFileName("http://host/" + std::string(256, 'x')), EInvalidDownloadName);
  EXPECT_THROW(DownloadFileName("http://host/" + std::string(300, 'x') + ".bin"), EInvalidDownloadName);
}

TEST(DownloadName, TheRefusalShowsUnprintableBytesEscaped) {
  try {
    DownloadFileName("\r\n");  // a reply of only a line break
    FAIL() << "accepted";
  } catch (const EInvalidDownloadName& e) {
    EXPECT_EQ(e.Message(), "The update reply \"\\x0D\\x0A\" names no usable file (\"\\x0D\\x0A\")");
  }
}

TEST(DownloadName, TheRefusalQuotesALongReplyShortAndWithoutCredentials) {
  const std::string reply = "http://joe:secret@host/" + std::string(500, 'x') + "/%2E";
  try {
    DownloadFileName(reply);
    FAIL() << "accepted";
  } catch (const EInvalidDownloadName& e) {
    EXPECT_EQ(e.Message().find("secret"), std::string::npos) << e.Message();
    EXPECT_EQ(e.Message().find("joe"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("\"http://host/xxx"), std::string::npos) << e.Message();
    EXPECT_NE(e.Message().find("xxx...\""), std::string::npos) << e.Message();
    EXPECT_LT(e.Message().size(), 300u);
  }
}

TEST(DownloadName, AMalformedEscapeFailsAsTheDecoderSays) {
  EXPECT_THROW(DownloadFileName("http://host/fw%zz.bin"), EConvertError);
  EXPECT_THROW(DownloadFileName("http://host/fw.bin%"), EWebBrokerException);
}

}  // namespace
}  // namespace tarnwell::test
