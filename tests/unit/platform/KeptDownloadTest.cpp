// A download's hidden file kept for the next run, on whichever system the
// build is for: found again among the leftovers with its record, continued
// at its end, read back, cut, and landed without its record.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "WorkflowDoubles.h"
#include "platform/PrivateFolder.h"
#include "platform/TemporaryDownload.h"
#include "utils/PathText.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

TEST(KeptDownload, IsFoundAgainContinuedAndLandsWithoutItsRecord) {
  TempDir temp;
  const fs::path files = temp.Path() / "files";
  const std::optional<PrivateFolder> folder = PrivateFolder::Open(TextFromPath(files));
  ASSERT_TRUE(folder);
  std::string name;
  {
    TemporaryDownload download = TemporaryDownload::Create(*folder, "fw.bin");
    download.Write("part", 4);
    download.WriteRecord("first");
    download.WriteRecord("record");
    download.Keep();
    name = PathFromText(download.Path()).filename().string();
  }
  WriteFile(files / ".tarnwell-download-stray", "killed");
  WriteFile(files / ".tarnwell-download-lonely.resume", "a record without its part");

  const std::optional<TemporaryDownload::Kept> kept = TemporaryDownload::RemoveLeftoversButOne(*folder);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->name, name);
  EXPECT_EQ(kept->record, "record");
  EXPECT_EQ(FolderNames(files), (std::vector<std::string>{name, name + TemporaryDownload::kRecordSuffix}));

  std::optional<TemporaryDownload> download = TemporaryDownload::Continue(*folder, *kept, "fw.bin");
  ASSERT_TRUE(download);
  EXPECT_EQ(download->BytesWritten(), 4u);
  download->Write(" and rest", 9);
  char back[32] = {};
  EXPECT_EQ(download->ReadAt(2, back, sizeof back), 11u);
  EXPECT_EQ(std::string(back, 11), "rt and rest");
  download->Truncate(8);
  download->Write("!", 1);
  download->Commit();
  EXPECT_EQ(FolderNames(files), std::vector<std::string>{"fw.bin"});
  EXPECT_EQ(ReadFile(files / "fw.bin"), "part and!");
}

}  // namespace
}  // namespace tarnwell::test
