// The remembered contact: owner only, in a folder of the user's alone, never
// through a link.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "TempDir.h"
#include "crashhandler/mail/ContactMemory.h"

namespace tarnwell {
namespace {

namespace fs = std::filesystem;

// A contact goes in through Remember and comes back through Recall, while stat and a read of the
// neighbouring file show what happened on disk. The first test starts without a folder and checks
// the modes given to folder and file. The second prepares a folder with a link or open
// permissions, and checks that Recall yields nothing and the link's target keeps its contents.
TEST(ContactMemory, IsKeptOwnerOnlyAndRecalled) {
  const test::TempDir dir;
  const ContactMemory memory(dir.Path() / "Tarnwell Updater");
  ASSERT_TRUE(memory.Remember({"Ann", "ann@example.org"}));
  EXPECT_EQ(memory.Recall()->email, "ann@example.org");
  struct stat info {};
  ASSERT_EQ(::stat(memory.File().c_str(), &info), 0);
  // The mask keeps the permission, set-id and sticky bits and drops the file type.
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  ASSERT_EQ(::stat(memory.File().parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700U);
}

TEST(ContactMemory, APlantedLinkOrAFolderOthersMayWriteIsNeverUsed) {
  struct Case {
    const char* name;
    std::function<void(const fs::path& folder, const fs::path& victim)> plant;
    bool remembered;
  };
  const Case cases[] = {
      {"contact.txt is a link to the user's file",
       [](const fs::path& folder, const fs::path& victim) { fs::create_symlink(victim, folder / "contact.txt"); },
       true},
      {"contact.txt.new is a link to the user's file",
       [](const fs::path& folder, const fs::path& victim) { fs::create_symlink(victim, folder / "contact.txt.new"); },
       true},
      {"the folder is writable by others",
       [](const fs::path& folder, const fs::path&) { fs::permissions(folder, fs::perms::all); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const test::TempDir dir;
    const fs::path folder = dir.Path() / "Tarnwell Updater";
    fs::create_directories(folder);
    // Sets the mode regardless of the umask, so that only the third case has a folder others may
    // write.
    fs::permissions(folder, fs::perms::owner_all);
    const fs::path victim = dir.WriteFile(".bashrc", "name=Mallory\n");
    c.plant(folder, victim);
    const ContactMemory memory(folder);
    // Comes before Remember, which may put a real contact in place.
    EXPECT_FALSE(memory.Recall());
    EXPECT_EQ(memory.Remember({"Ann", "ann@example.org"}), c.remembered);
    EXPECT_EQ(test::ReadFile(victim), "name=Mallory\n");
  }
}

}  // namespace
}  // namespace tarnwell
