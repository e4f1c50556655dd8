#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "WorkflowDoubles.h"
#include "platform/FileStream.h"
#include "platform/PrivateFolder.h"
#include "platform/RunLock.h"
#include "platform/TemporaryDownload.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

// Only Failure is caught; an exception of another class escapes and fails the calling test.
template <typename Failure>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(TemporaryDownload, TheTargetChangesOnlyAtCommitAndThenInOneStep) {
  TempDir temp;
  const fs::path target = temp.Path() / "fw.bin";
  WriteFile(target, "previous version");
  // The old file gets execute bits so that the mode check below can show that the new file does
  // not inherit them.
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::others_exec);

  TemporaryDownload download = TemporaryDownload::Create(temp.Path().string() + "/", target.string());
  download.Write("new", 3);
  const std::string hidden = fs::path(download.Path()).filename().string();
  EXPECT_EQ(hidden.rfind(".tarnwell-download-", 0), 0u) << hidden;
  EXPECT_EQ(ReadFile(target), "previous version");
  EXPECT_EQ(download.BytesWritten(), 3u);

  download.Commit();

  EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"fw.bin"});
  EXPECT_EQ(ReadFile(target), "new");
  struct stat info {};
  ASSERT_EQ(::stat(target.c_str(), &info), 0);
  // The mask drops the file type and keeps the permission and special bits.
  EXPECT_EQ(info.st_mode & 07777, 0644U);  // never executable
}

TEST(TemporaryDownload, ADownloadNeverCommittedLeavesNothingBehind) {
  TempDir temp;
  WriteFile(temp.Path() / "fw.bin", "previous version");
  {
    TemporaryDownload download =
        TemporaryDownload::Create(temp.Path().string() + "/", (temp.Path() / "fw.bin").string());
    // The scope ends without Commit, so the destructor has to remove the partial file.
    download.Write("partial", 7);
  }
  EXPECT_EQ(FolderNames(temp.Path()), std::vector<std::string>{"fw.bin"});
  EXPECT_EQ(ReadFile(temp.Path() / "fw.bin"), "previous version");
}

TEST(TemporaryDownload, ALinkAtTheTargetIsReplacedNeverFollowed) {
  TempDir temp;
  const fs::path outside = temp.Path() / "outside.txt";
  WriteFile(outside, "keep me");
  fs::create_directory(temp.Path() / "files");
  const fs::path target = temp.Path() / "files" / "fw.bin";
  fs::create_symlink(outside, target);

  TemporaryDownload download = TemporaryDownload::Create((temp.Path() / "files").string() + "/", target.string());
  download.Write("new", 3);
  download.Commit();

  EXPECT_EQ(ReadFile(outside), "keep me");
  EXPECT_FALSE(fs::is_symlink(target));
  EXPECT_EQ(ReadFile(target), "new");
}

TEST(TemporaryDownload, LeftoversOfAKilledRunGoAndNothingElse) {
  TempDir temp;
  WriteFile(temp.Path() / ".tarnwell-download-Ab12Cd", "partial");
  WriteFile(temp.Path() / ".hidden", "keep");
  WriteFile(temp.Path() / "fw.bin", "keep");
  // A folder stays even though its name has the prefix; only files are removed.
  fs::create_directory(temp.Path() / ".tarnwell-download-folder");

  TemporaryDownload::RemoveLeftovers(temp.Path().string() + "/");

  EXPECT_EQ(FolderNames(temp.Path()), (std::vector<std::string>{".hidden", ".tarnwell-download-folder", "fw.bin"}));
}

// Whatever else stands at a kept part's or its record's name is not written
// to, not read through, and not followed: the part is not continued, and
// what a link or a second name leads to stays as it was.
TEST(TemporaryDownload, APlantedPartOrRecordIsNeverWrittenThroughOrFollowed) {
  struct Row {
    const char* name;
    std::function<void(const fs::path& part, const fs::path& record, const fs::path& outside)> plant;
    bool found;  // the leftovers still name a kept part
  };
  const Row rows[] = {
      {"the part a link",
       [](const fs::path& part, const fs::path& record, const fs::path& outside) {
         fs::create_symlink(outside, part);
         WriteFile(record, "record");
       },
       true},
      {"the part a second name of another file",
       [](const fs::path& part, const fs::path& record, const fs::path& outside) {
         fs::create_hard_link(outside, part);
         WriteFile(record, "record");
       },
       true},
      {"the part a pipe",
       [](const fs::path& part, const fs::path& record, const fs::path&) {
         ASSERT_EQ(::mkfifo(part.c_str(), 0600), 0);
         WriteFile(record, "record");
       },
       true},
      {"the record a link",
       [](const fs::path& part, const fs::path& record, const fs::path& outside) {
         WriteFile(part, "part");
         fs::create_symlink(outside, record);
       },
       false},
      {"the record larger than a record can be",
       [](const fs::path& part, const fs::path& record, const fs::path&) {
         WriteFile(part, "part");
         WriteFile(record, std::string(TemporaryDownload::kMaxRecordSize + 1, 'r'));
       },
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    TempDir temp;
    const std::optional<PrivateFolder> folder = PrivateFolder::Open((temp.Path() / "files").string());
    ASSERT_TRUE(folder);
    const fs::path outside = temp.Path() / "secret.txt";
    WriteFile(outside, "keep me");
    const fs::path part = temp.Path() / "files" / ".tarnwell-download-planted";
    row.plant(part, fs::path(part.string() + ".resume"), outside);

    const std::optional<TemporaryDownload::Kept> kept = TemporaryDownload::RemoveLeftoversButOne(*folder);
    EXPECT_EQ(kept.has_value(), row.found);
    if (kept) {
      EXPECT_EQ(kept->record, "record");
      EXPECT_FALSE(TemporaryDownload::Continue(*folder, *kept, "fw.bin"));
    }
    EXPECT_TRUE(FolderNames(temp.Path() / "files").empty());
    EXPECT_EQ(ReadFile(outside), "keep me");
  }
}

// What is checked must be what lands: a file that grew behind the download's
// back is refused at the commit.
TEST(TemporaryDownload, AFileThatChangedBehindTheDownloadNeverLands) {
  TempDir temp;
  const std::optional<PrivateFolder> folder = PrivateFolder::Open((temp.Path() / "files").string());
  ASSERT_TRUE(folder);
  TemporaryDownload download = TemporaryDownload::Create(*folder, "fw.bin");
  download.Write("mine", 4);
  const int other = ::open(download.Path().c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(other, 0);
  ASSERT_EQ(::write(other, "+theirs", 7), 7);
  ::close(other);
  EXPECT_EQ(MessageOf<EWriteError>([&] { download.Commit(); }),
            "Stream write error: the file changed while it was written");
  EXPECT_FALSE(fs::exists(temp.Path() / "files" / "fw.bin"));
}

TEST(RunLock, IsHeldByOneHolderAtATime) {
  TempDir temp;
  const std::string path = (temp.Path() / "update.lock").string();
  {
    std::optional<RunLock> first = RunLock::TryAcquire(path);
    ASSERT_TRUE(first.has_value());
    // A lock that is taken gives an empty result at once, without waiting or throwing, even within
    // the same process.
    EXPECT_FALSE(RunLock::TryAcquire(path).has_value());
  }
  EXPECT_TRUE(RunLock::TryAcquire(path).has_value());
}

TEST(RunLock, ALinkAtItsPathIsRefused) {
  TempDir temp;
  WriteFile(temp.Path() / "target", "keep");
  fs::create_symlink(temp.Path() / "target", temp.Path() / "update.lock");
  // Unlike a lock in use, a link is an error and throws, so a caller cannot take it for another
  // run.
  EXPECT_THROW(RunLock::TryAcquire((temp.Path() / "update.lock").string()), EFCreateError);
  EXPECT_EQ(ReadFile(temp.Path() / "target"), "keep");
}

TEST(FileStream, AFailingReadThrowsInsteadOfEndingTheFile) {
  TempDir temp;
  // POSIX lets a folder be opened for reading but fails the read itself. If that failure came back
  // as zero bytes, it would look like the end of an empty file.
  FileStream folder = FileStream::OpenRead(temp.Path().string());  // opens, but cannot be read
  char buffer[16];
  EXPECT_THROW(folder.Read(buffer, sizeof buffer), EReadError);
}

TEST(FileStream, FailuresNameTheAbsolutePathAndTheSystemText) {
  TempDir temp;
  const fs::path previous = fs::current_path();
  // The current folder belongs to the whole process. MessageOf catches the expected exceptions, so
  // the line that restores it is reached before any comparison.
  fs::current_path(temp.Path());
  const std::string created =
      MessageOf<EFCreateError>([] { TemporaryDownload::Create("no/such/folder/", "no/such/folder/fw.bin"); });
  const std::string opened = MessageOf<EFOpenError>([] { FileStream::OpenRead("missing.bin"); });
  fs::current_path(previous);

  // The temporary folder's path may itself contain links, while the current folder is reported
  // with them resolved.
  const std::string base = fs::canonical(temp.Path()).string();
  // The message names the target the caller asked for, not the hidden temporary file.
  EXPECT_EQ(created, "Cannot create file \"" + base + "/no/such/folder/fw.bin\". No such file or directory");
  EXPECT_EQ(opened, "Cannot open file \"" + base + "/missing.bin\". No such file or directory");
}

TEST(FileStream, FailuresCarryTheirClassChain) {
  TempDir temp;
  try {
    FileStream::OpenRead((temp.Path() / "missing").string());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    // The chain runs from the thrown class up to its root.
    EXPECT_EQ(e.ClassNames(),
              (std::vector<std::string_view>{"EFOpenError", "EFileStreamError", "EStreamError", "Exception"}));
  }
}

}  // namespace
}  // namespace tarnwell::test
