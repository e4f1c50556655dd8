/*
 * Checks that ForceDeleteFile removes read-only files and links, and that it reports each refusal
 * by returning false instead of throwing. Each test works in its own TempDir and looks at the disk
 * afterwards, since the result alone would not show that a neighbouring item was harmed.
 */
#include "platform/ForceDeleteFile.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "TempDir.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

TEST(ForceDeleteFile, DeletesPlainAndReadOnlyFiles) {
  test::TempDir dir;
  const auto plain = dir.WriteFile("a.bin");
  const auto readOnly = dir.WriteFile("b.bin");
  // POSIX decides a deletion by the rights on the folder, not by those on the file.
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);

  EXPECT_TRUE(ForceDeleteFile(plain.string()));
  EXPECT_TRUE(ForceDeleteFile(readOnly.string()));
  EXPECT_FALSE(fs::exists(plain));
  EXPECT_FALSE(fs::exists(readOnly));
}

TEST(ForceDeleteFile, ReportsFailureByResultAndLeavesOtherItemsAlone) {
  test::TempDir dir;
  const auto sub = dir.Path() / "sub";
  fs::create_directory(sub);
  const auto kept = dir.WriteFile("kept");

  EXPECT_FALSE(ForceDeleteFile((dir.Path() / "missing.bin").string()));
  EXPECT_FALSE(ForceDeleteFile(""));
  // A folder is refused even when it is empty.
  EXPECT_FALSE(ForceDeleteFile(sub.string()));
  EXPECT_TRUE(fs::is_directory(sub));
  // The part before the zero names an existing file that must survive.
  EXPECT_FALSE(ForceDeleteFile(kept.string() + std::string(1, '\0') + "x"));
  EXPECT_TRUE(fs::exists(kept));
}

TEST(ForceDeleteFile, RemovesALinkButNotWhatItPointsTo) {
  test::TempDir dir;
  const auto target = dir.WriteFile("target.bin");
  const auto link = dir.Path() / "link.bin";
  fs::create_symlink(target, link);

  EXPECT_TRUE(ForceDeleteFile(link.string()));
  // is_symlink looks at the link itself, whereas exists would follow it to the target.
  EXPECT_FALSE(fs::is_symlink(link));
  EXPECT_TRUE(fs::exists(target));
}

TEST(ForceDeleteFile, FailsInAFolderWithoutWriteRights) {
  if (::geteuid() == 0) GTEST_SKIP() << "root deletes regardless of folder rights";
  test::TempDir dir;
  const auto file = dir.WriteFile("a.bin");
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::remove);

  EXPECT_FALSE(ForceDeleteFile(file.string()));
  // Write access comes back before TempDir is destroyed, because the file inside could not be
  // removed without it.
  fs::permissions(dir.Path(), fs::perms::owner_write, fs::perm_options::add);
  EXPECT_TRUE(fs::exists(file));
}

}  // namespace
}  // namespace tarnwell
