// The download file, the run lock and the listing on the Win32 file API.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "TempDir.h"
#include "platform/FileStream.h"
#include "platform/FolderListing.h"
#include "platform/PrivateFolder.h"
#include "platform/RunLock.h"
#include "platform/TemporaryDownload.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"
#include "platform/ForceDeleteFile.h"
#include "utils/PathText.h"

namespace tarnwell::test {
namespace {

// Gives INVALID_FILE_ATTRIBUTES for a path that does not exist, which the tests below use to show
// that a file is gone.
DWORD Attributes(const std::string& path) { return ::GetFileAttributesW(WideFromText(path).c_str()); }

// Ends in a backslash, so that a file name can be appended directly.
std::string Folder(const TempDir& temp) { return TextFromPath(temp.Path()) + "\\"; }

TEST(Win32TemporaryDownload, IsHiddenWhileWrittenAndLandsInOneStepAsAPlainFile) {
  TempDir temp;
  const std::string target = Folder(temp) + "fw.bin";
  WriteFile(PathFromText(target), "old");
  {
    // The inner block destroys the download before the final checks, which therefore see what
    // remains after both Commit and the destructor.
    TemporaryDownload download = TemporaryDownload::Create(Folder(temp), target);
    download.Write("new!", 4);
    EXPECT_NE(Attributes(download.Path()) & FILE_ATTRIBUTE_HIDDEN, 0u);
    EXPECT_EQ(ReadFile(PathFromText(target)), "old");  // untouched until complete
    download.Commit();
  }
  EXPECT_EQ(ReadFile(PathFromText(target)), "new!");
  // The hidden attribute belongs to the temporary file and must not pass to the target with the
  // content.
  EXPECT_EQ(Attributes(target) & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM), 0u);
  EXPECT_EQ(ListPlainFiles(Folder(temp)), (std::vector<std::string>{"fw.bin"}));
}

// From its creation to its rename no one else can write, rename or delete
// the download, so the file the signature check read is the file that lands.
// The check itself may read it, and a reader that shares as the check does
// never stands in the rename's way.
TEST(Win32TemporaryDownload, OnlyReadersOpenItUntilItLandsAndWhatWasReadLands) {
  TempDir temp;
  const std::string target = Folder(temp) + "fw.bin";
  WriteFile(PathFromText(target), "old");
  TemporaryDownload download = TemporaryDownload::Create(Folder(temp), target);
  download.Write("checked", 7);
  const std::wstring path = WideFromText(download.Path());
  for (const DWORD access : {static_cast<DWORD>(DELETE), static_cast<DWORD>(GENERIC_WRITE)}) {
    SCOPED_TRACE(access);
    const UniqueHandle other(::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    EXPECT_EQ(other.get(), INVALID_HANDLE_VALUE);
    EXPECT_EQ(::GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  }
  EXPECT_FALSE(::MoveFileExW(path.c_str(), WideFromText(Folder(temp) + "elsewhere.bin").c_str(), 0));
  EXPECT_FALSE(::DeleteFileW(path.c_str()));

  FileStream check = FileStream::OpenRead(download.ContentPath());
  std::string read(16, '\0');
  read.resize(check.Read(read.data(), read.size()));
  EXPECT_EQ(read, "checked");
  download.Commit();
  EXPECT_EQ(ReadFile(PathFromText(target)), "checked");
  EXPECT_EQ(ListPlainFiles(Folder(temp)), (std::vector<std::string>{"fw.bin"}));
}

// A rename that fails (a folder of the target's name) says so, and the
// download goes with its object as if never committed.
TEST(Win32TemporaryDownload, AFailedRenameLeavesNothingBehind) {
  TempDir temp;
  const std::string target = Folder(temp) + "fw.bin";
  std::filesystem::create_directory(PathFromText(target));
  std::string path;
  {
    TemporaryDownload download = TemporaryDownload::Create(Folder(temp), target);
    download.Write("new!", 4);
    path = download.Path();
    EXPECT_THROW(download.Commit(), EFCreateError);
  }
  EXPECT_EQ(Attributes(path), INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(Attributes(target) & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

TEST(Win32TemporaryDownload, AnUncommittedDownloadAndAKilledRunsLeftoverGo) {
  TempDir temp;
  std::string path;
  {
    TemporaryDownload download = TemporaryDownload::Create(Folder(temp), Folder(temp) + "fw.bin");
    download.Write("part", 4);
    // Copied out because the download is gone when the path is checked; leaving the block without
    // Commit must delete the file.
    path = download.Path();
  }
  EXPECT_EQ(Attributes(path), INVALID_FILE_ATTRIBUTES);

  // Stands for the file of a run that ended before its destructor. It is also made read-only,
  // which a plain Windows delete refuses, while keep.bin lacks the prefix and must survive.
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
  // Destroying the holder is what frees the lock; until then even a second try in the same process
  // fails.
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
  // Must be absent from the listing, and later serves as the folder that ForceDeleteFile has to
  // refuse.
  std::filesystem::create_directory(PathFromText(folder + "sub"));

  auto listed = ListPlainFiles(folder);
  ASSERT_TRUE(listed.has_value());
  // Sorted so the test does not depend on listing order; capitals sort first by byte value, so
  // "A.bin" precedes "b.bin".
  std::sort(listed->begin(), listed->end());
  EXPECT_EQ(*listed, (std::vector<std::string>{"A.bin", "b.bin", "no dot", "readonly.bin"}));
  // A missing folder gives no value, which a caller can tell from an empty list.
  EXPECT_FALSE(ListPlainFiles(folder + "missing\\").has_value());

  // The clean-up deletes a read-only file, never a folder.
  EXPECT_TRUE(ForceDeleteFile(folder + "readonly.bin"));
  EXPECT_FALSE(ForceDeleteFile(folder + "sub"));
  // The file went with the first call, so deleting it again reports false.
  EXPECT_FALSE(ForceDeleteFile(folder + "readonly.bin"));
}

}  // namespace
}  // namespace tarnwell::test
