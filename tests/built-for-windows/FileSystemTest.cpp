// The download file, the run lock and the listing on the Win32 file API.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "TempDir.h"
#include "platform/FolderListing.h"
#include "platform/PrivateFolder.h"
#include "platform/RunLock.h"
#include "platform/TemporaryDownload.h"
#include "platform/win32/WideText.h"
#include "platform/ForceDeleteFile.h"
#include "utils/PathText.h"

namespace tarnwell::test {
namespace {

DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(WideFromText(path).c_str()); }

std::string Folder(const TempDir& temp) { return TextFromPath(temp.Path()) + "\\"; }

TEST(Win32TemporaryDownload, IsHiddenWhileWrittenAndLandsInOneStepAsAPlainFile) {
  TempDir temp;
  const std::string target = Folder(temp) + "fw.bin";
  WriteFile(PathFromText(target), "old");
  {
    TemporaryDownload download = TemporaryDownload::Create(Folder(temp), target);
    download.Write("new!", 4);
    EXPECT_NE(Attributes(download.Path()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(ReadFile(PathFromText(target)), "old");  // untouched until complete
    download.Commit();
  }
  EXPECT_EQ(ReadFile(PathFromText(target)), "new!");
  EXPECT_EQ(Attributes(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
  EXPECT_EQ(ListPlainFiles(Folder(temp)), (std::vector<std::string>{"fw.bin"}));
}

TEST(Win32TemporaryDownload, AnUncommittedDownloadAndAKilledRunsLeftoverGo) {
  TempDir temp;
  std::string path;
  {
    TemporaryDownload download = TemporaryDownload::Create(Folder(temp), Folder(temp) + "fw.bin");
    download.Write("part", 4);
    path = download.Path();
  }
  EXPECT_EQ(Attributes(path), INVALID_FILE_ATTRIBUTES);

  const std::string leftover = Folder(temp) + TemporaryDownload::kNamePrefix + "1234";
  WriteFile(PathFromText(leftover), "killed");
  ::SetFileAttributesW(WideFromText(leftover).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_READONLY);
  WriteFile(PathFromText(Folder(temp) + "keep.bin"), "x");
  TemporaryDownload::RemoveLeftovers(Folder(temp));
  EXPECT_EQ(Attributes(leftover), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(ListPlainFiles(Folder(temp)), (std::vector<std::string>{"keep.bin"}));
}

// A kept part with a second name is someone else's file too: never written to.
TEST(Win32TemporaryDownload, AKeptPartWithASecondNameIsRefusedAndRemoved) {
  TempDir temp;
  const std::optional<PrivateFolder> folder = PrivateFolder::Open(Folder(temp));
  ASSERT_TRUE(folder);
  const std::string name = std::string(TemporaryDownload::kNamePrefix) + "linked";
  WriteFile(PathFromText(Folder(temp) + "elsewhere.txt"), "keep me");
  ASSERT_TRUE(::CreateHardLinkW(WideFromText(Folder(temp) + name).c_str(),
                                WideFromText(Folder(temp) + "elsewhere.txt").c_str(), nullptr));
  WriteFile(PathFromText(Folder(temp) + name + TemporaryDownload::kRecordSuffix), "record");

  const auto kept = TemporaryDownload::RemoveLeftoversButOne(*folder);
  ASSERT_TRUE(kept);
  EXPECT_FALSE(TemporaryDownload::Continue(*folder, *kept, "fw.bin"));
  EXPECT_EQ(ReadFile(PathFromText(Folder(temp) + "elsewhere.txt")), "keep me");
  EXPECT_EQ(Attributes(Folder(temp) + name), INVALID_FILE_ATTRIBUTES);
}

TEST(Win32RunLock, OnlyOneHolderAtATime) {
  TempDir temp;
  const std::string path = Folder(temp) + "update.lock";
  std::optional<RunLock> first = RunLock::TryAcquire(path);
  ASSERT_TRUE(first.has_value());
  EXPECT_FALSE(RunLock::TryAcquire(path).has_value());
  first.reset();
  EXPECT_TRUE(RunLock::TryAcquire(path).has_value());
}

TEST(Win32FolderListing, ShowsPlainFilesOnlyAndFailsForAMissingFolder) {
  TempDir temp;
  const std::string folder = Folder(temp);
  for (const char* name : {"b.bin", "A.bin", "hidden.bin", "system.bin", "readonly.bin", "no dot"}) {
    WriteFile(PathFromText(folder + name), "x");
  }
  ::SetFileAttributesW(WideFromText(folder + "hidden.bin").c_str(), FILE_ATTRIBUTE_HIDDEN);
  ::SetFileAttributesW(WideFromText(folder + "system.bin").c_str(), FILE_ATTRIBUTE_SYSTEM);
  ::SetFileAttributesW(WideFromText(folder + "readonly.bin").c_str(), FILE_ATTRIBUTE_READONLY);
  std::filesystem::create_directory(PathFromText(folder + "sub"));

  auto listed = ListPlainFiles(folder);
  ASSERT_TRUE(listed.has_value());
  std::sort(listed->begin(), listed->end());
  EXPECT_EQ(*listed, (std::vector<std::string>{"A.bin", "b.bin", "no dot", "readonly.bin"}));
  EXPECT_FALSE(ListPlainFiles(folder + "missing\\").has_value());

  // The clean-up deletes a read-only file, never a folder.
  EXPECT_TRUE(ForceDeleteFile(folder + "readonly.bin"));
  EXPECT_FALSE(ForceDeleteFile(folder + "sub"));
  EXPECT_FALSE(ForceDeleteFile(folder + "readonly.bin"));
}

}  // namespace
}  // namespace tarnwell::test
