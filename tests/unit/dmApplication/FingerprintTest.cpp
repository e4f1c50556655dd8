#include <gtest/gtest.h>

#include "WorkflowDoubles.h"
#include "dmApplication/Fingerprint.h"
#include "platform/FileStream.h"

namespace tarnwell::test {
namespace {

TEST(Fingerprint, IsTheLowerCaseMd5OfTheWholeFile) {
  struct Case {
    std::string content;
    const char* digest;
  };
  std::string pattern;
  for (int i = 0; i < 40; ++i) {
    for (int b = 0; b < 256; ++b) pattern += static_cast<char>(b);
  }
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"x25", "01ac7014b5fb8201dc364f2eafd995c7"},                    // bytes below 16 keep their zero
      {std::string(32768, 'a'), "7515e2ca2f78be0c2437f3fb674412c6"},  // exactly one buffer
      {std::string(32769, 'a'), "feb2ecf8fc6e613fcb8a54399334cf8a"},
      {pattern, "c3cd26e07e555c0116db237fbc06d99c"},  // every byte value, zero included
  };
  TempDir temp;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.content.size() << " bytes");
    const auto path = temp.Path() / "fw.bin";
    WriteFile(path, c.content);
    EXPECT_EQ(FirmwareFingerprint(path.string()), c.digest);
  }
}

TEST(Fingerprint, ByteToHexGivesTwoUpperCaseDigits) {
  const std::pair<std::uint8_t, const char*> cases[] = {{0x00, "00"}, {0x0F, "0F"}, {0xA5, "A5"}, {0xFF, "FF"}};
  for (const auto& [value, hex] : cases) EXPECT_EQ(TApplicationData::ByteToHex(value), hex);
}

TEST(Fingerprint, TheCheckSendsTheFirstFilesDigestOrZero) {
  WorkflowRig rig;
  auto app = rig.Make();
  rig.http.replies = {"", ""};
  rig.dialogs.existsScript = {Press(102), Press(102)};
  app->CheckForUpdate();  // empty folder

  const std::string folder = rig.FirmwareFolder();
  WriteFile(folder + "b.bin", "other");
  WriteFile(folder + "a.bin", "abc");
  app->CheckForUpdate();

  EXPECT_EQ(rig.http.queryUrls,
            (std::vector<std::string>{rig.serviceUrl + "0", rig.serviceUrl + "900150983cd24fb0d6963f7d28e17f72"}));
}

TEST(Fingerprint, AFileGoneBeforeItsDigestEndsTheCheckBeforeAnyQuery) {
  WorkflowRig rig;
  const std::string folder = rig.FirmwareFolder();
  std::filesystem::create_directories(folder);
  WriteFile(folder + "fw.bin", "abc");
  auto app = rig.Make();
  ASSERT_EQ(app->GetExistingFirmwareFile(), folder + "fw.bin");
  std::filesystem::remove(folder + "fw.bin");

  try {
    app->CheckForUpdate();
    FAIL() << "no exception";
  } catch (const EFOpenError& e) {
    const std::string expected = "Cannot open file \"" + folder + "fw.bin\". ";
    EXPECT_EQ(e.Message().substr(0, expected.size()), expected);
#ifndef _WIN32
    EXPECT_EQ(e.Message(), expected + "No such file or directory");
#endif
  }
  EXPECT_TRUE(rig.http.queryUrls.empty());
  EXPECT_EQ(rig.http.alive, 1);  // only Downloader
}

}  // namespace
}  // namespace tarnwell::test
