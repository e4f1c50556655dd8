/*
 * Exercises FileStream on real files in a temporary folder: what Create does to an existing file,
 * a symbolic link or a file another stream holds, and how failures are worded and classed. File
 * contents are read back from disk afterwards, so a refused Create is also shown to have left the
 * data alone.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "WorkflowDoubles.h"
#include "platform/system/FileStream.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

// Returns the message of the expected exception type, or a marker text that matches no expected
// message. Exceptions of other types pass through and fail the test.
template <typename Failure>
std::string MessageOf(const std::function<void()>& action) {
  try {
    action();
  } catch (const Failure& e) {
    return e.Message();
  }
  return "(no exception)";
}

TEST(FileStream, CreateReplacesAnyFileWithAnEmptyNonExecutableOne) {
  TempDir temp;
  const fs::path path = temp.Path() / "fw.bin";
  WriteFile(path, "old and longer content");
  // Sets mode 0711, so removing the execute bits leaves the 0600 checked below.
  fs::permissions(path, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
  {
    // The inner scope closes the stream before the file is read back.
    FileStream stream = FileStream::Create(path.string());
    stream.Write("new", 3);
  }
  EXPECT_EQ(ReadFile(path), "new");
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);  // its own rights, less every execute bit
}

TEST(FileStream, CreateNeverFollowsALinkAtThePath) {
  TempDir temp;
  const fs::path outside = temp.Path() / "outside.txt";
  WriteFile(outside, "keep me");
  fs::create_symlink(outside, temp.Path() / "fw.bin");

  EXPECT_THROW(FileStream::Create((temp.Path() / "fw.bin").string()), EFCreateError);
  // Throwing is not enough: the link's target must also keep its content.
  EXPECT_EQ(ReadFile(outside), "keep me");
}

TEST(FileStream, AFileHeldByAnotherStreamIsNeitherCreatedNorEmptied) {
  TempDir temp;
  const fs::path path = temp.Path() / "fw.bin";
  // Stays open to the end of the test, because its hold on the file is what makes the second
  // Create fail.
  FileStream first = FileStream::Create(path.string());
  first.Write("data", 4);

  EXPECT_EQ(MessageOf<EFCreateError>([&] { FileStream::Create(path.string()); }),
            "Cannot create file \"" + path.string() + "\". Resource temporarily unavailable");
  EXPECT_EQ(ReadFile(path), "data");
}

TEST(FileStream, FailuresNameTheAbsolutePathAndTheSystemText) {
  TempDir temp;
  const fs::path previous = fs::current_path();
  fs::current_path(temp.Path());
  const std::string created =
      MessageOf<EFCreateError>([] { FileStream::Create("no/such/folder/fw.bin"); });
  const std::string opened = MessageOf<EFOpenError>([] { FileStream::OpenRead("missing.bin"); });
  // Restored before any check runs, so later tests do not inherit a folder that is about to be
  // deleted.
  fs::current_path(previous);

  // The current folder is reported with links resolved, so the expected base must be resolved too
  // in case the temp path contains a link.
  const std::string base = fs::canonical(temp.Path()).string();
  EXPECT_EQ(created, "Cannot create file \"" + base + "/no/such/folder/fw.bin\". No such file or directory");
  EXPECT_EQ(opened, "Cannot open file \"" + base + "/missing.bin\". No such file or directory");
}

TEST(FileStream, FailuresCarryTheirClassChain) {
  TempDir temp;
  try {
    FileStream::OpenRead((temp.Path() / "missing").string());
    FAIL() << "no exception";
  } catch (const Exception& e) {
    EXPECT_EQ(e.ClassNames(),
              (std::vector<std::string_view>{"EFOpenError", "EFileStreamError", "EStreamError", "Exception"}));
  }
}

}  // namespace
}  // namespace tarnwell::test
