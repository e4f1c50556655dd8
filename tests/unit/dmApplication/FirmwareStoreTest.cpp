#include <gtest/gtest.h>

#include <filesystem>

#include "WorkflowDoubles.h"
#include "platform/FileStream.h"
#include "platform/BusyCursor.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> Entries(const TStringList& list) { return {list.begin(), list.end()}; }

TEST(FirmwareStore, TheFolderLiesUnderLocalAppDataAndIsCreatedWithItsParents) {
  WorkflowRig rig;
  auto app = rig.Make();
  EXPECT_EQ(app->GetFilesFolder(), rig.FirmwareFolder());
  EXPECT_TRUE(fs::is_directory(rig.FirmwareFolder()));
}

TEST(FirmwareStore, WithoutLocalAppDataTheFolderLiesUnderAppData) {
  WorkflowRig rig;
  rig.SetShellFolder("Local AppData", (rig.temp.Path() / "missing").string());
  rig.SetShellFolder("AppData", (rig.temp.Path() / "roaming").string());
  auto app = rig.Make();
  const std::string expected = (rig.temp.Path() / "roaming").string() + "/Dolvin/Tarnwell Updater/Files/";
  EXPECT_EQ(app->GetFilesFolder(), expected);
  EXPECT_TRUE(fs::is_directory(expected));
  EXPECT_FALSE(fs::exists(rig.temp.Path() / "missing"));
}

TEST(FirmwareStore, ListsVisiblePlainFilesInNameOrderWithoutRegardToCase) {
  WorkflowRig rig;
  const std::string folder = rig.FirmwareFolder();
  fs::create_directories(folder);
  for (const char* name : {"b.bin", "A.bin", "c.BIN", ".hidden"}) WriteFile(folder + name, name);
  fs::create_directory(folder + "a-subfolder");
  fs::create_symlink(folder + "A.bin", folder + "a-link");
  auto app = rig.Make();

  EXPECT_EQ(app->GetExistingFirmwareFile(), folder + "A.bin");
  EXPECT_EQ(Entries(app->FileList()), (std::vector<std::string>{folder + "A.bin", folder + "b.bin", folder + "c.BIN"}));
  EXPECT_TRUE(IsDefaultCursorShown());
}

TEST(FirmwareStore, AFoundFileIsKeptWithoutListingAgain) {
  WorkflowRig rig;
  const std::string folder = rig.FirmwareFolder();
  fs::create_directories(folder);
  WriteFile(folder + "fw.bin", "x");
  auto app = rig.Make();
  ASSERT_EQ(app->GetExistingFirmwareFile(), folder + "fw.bin");

  fs::remove(folder + "fw.bin");
  WriteFile(folder + "another.bin", "y");
  EXPECT_EQ(app->GetExistingFirmwareFile(), folder + "fw.bin");
  EXPECT_EQ(Entries(app->FileList()), std::vector<std::string>{folder + "fw.bin"});
}

TEST(FirmwareStore, AFolderWithoutListableFilesIsListedAgainOnEachCall) {
  WorkflowRig rig;
  const std::string folder = rig.FirmwareFolder();
  fs::create_directories(folder + "sub");
  WriteFile(folder + ".hidden", "h");
  auto app = rig.Make();
  EXPECT_EQ(app->GetExistingFirmwareFile(), "");
  EXPECT_EQ(app->FileList().Count(), 0U);

  WriteFile(folder + "late.bin", "l");
  EXPECT_EQ(app->GetExistingFirmwareFile(), folder + "late.bin");
}

TEST(FirmwareStore, AFolderThatCannotBeMadeFailsTheListing) {
  WorkflowRig rig;
  // Both bases are a plain file, so nothing can be created beneath them.
  const fs::path file = rig.temp.Path() / "not-a-folder";
  WriteFile(file, "");
  rig.SetShellFolder("Local AppData", file.string());
  rig.SetShellFolder("AppData", file.string());
  auto app = rig.Make();
  const std::string folder = file.string() + "/Dolvin/Tarnwell Updater/Files/";

  try {
    app->GetExistingFirmwareFile();
    FAIL() << "no exception";
  } catch (const EHYFileNotFound& e) {
    EXPECT_EQ(e.Message(), "File " + folder + " not found");
  }
  EXPECT_TRUE(IsDefaultCursorShown());
  // The failure also ends a whole check, before any query: the run lock
  // beside the folder cannot be made either.
  EXPECT_THROW(app->CheckForUpdate(), EFCreateError);
  EXPECT_TRUE(rig.http.queryUrls.empty());
}

}  // namespace
}  // namespace tarnwell::test
