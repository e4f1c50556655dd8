#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "Neighbour.h"
#include "WorkflowDoubles.h"
#include "platform/FileStream.h"
#include "platform/PrivateFolder.h"

namespace tarnwell::test {
namespace {

namespace fs = std::filesystem;

// The victim's program folder with a firmware file, a folder of secrets
// beside it and a neighbour who may reach all of it.
struct NeighbourRig : WorkflowRig {
  NeighbourRig() {
    LetNeighbourIn(temp.Path());
    fs::create_directories(FirmwareFolder());
    WriteFile(fs::path(FirmwareFolder()) / "fw.bin", "old");
    fs::create_directories(Secrets());
    WriteFile(Secrets() / "id_ed25519", "secret");
    http.replies = {"http://127.0.0.1/fw/new.bin"};
    http.transfer.blocks = {"new"};
  }
  fs::path Program() const { return temp.Path() / "Dolvin" / "Tarnwell Updater"; }
  fs::path Secrets() const { return temp.Path() / "ssh"; }
  // Opens folder to everyone for the neighbour's act and closes it again.
  void PlantAsNeighbour(const fs::path& folder, const std::string& command) {
    fs::permissions(folder, fs::perms::all);
    ASSERT_TRUE(AsNeighbour("cd '" + folder.string() + "' && " + command)) << command;
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
  }
};

struct FolderCase {
  const char* name;
  std::function<void(NeighbourRig&)> plant;
  const char* failure;  // the class the run fails with
  const char* message;  // its message, the folder spelt relative to the temporary folder
};

// Each case fails the run before the query: nothing is sent, nothing deleted.
TEST(NeighbourFolder, APlantedLinkOrAFolderOthersMayWriteFailsTheRunBeforeAnythingIsTouched) {
  if (!CanActAsNeighbour()) GTEST_SKIP() << "acting as another user needs root";
  const FolderCase cases[] = {
      {"Files is a link to the user's secrets",
       [](NeighbourRig& rig) {
         fs::rename(rig.FirmwareFolder(), rig.temp.Path() / "moved");
         rig.PlantAsNeighbour(rig.Program(), "ln -s '" + rig.Secrets().string() + "' Files");
       },
       "EUnsafeFolder", "/Dolvin/Tarnwell Updater/Files\": it is a link"},
      {"the program folder is writable by others",
       [](NeighbourRig& rig) { fs::permissions(rig.Program(), fs::perms::all); }, "EUnsafeFolder",
       "/Dolvin/Tarnwell Updater\": other users may write to it"},
      {"Files is writable by the group",
       [](NeighbourRig& rig) { fs::permissions(rig.FirmwareFolder(), fs::perms::group_write, fs::perm_options::add); },
       "EUnsafeFolder", "/Dolvin/Tarnwell Updater/Files\": other users may write to it"},
      {"the program folder belongs to the neighbour",
       [](NeighbourRig& rig) { ASSERT_EQ(::chown(rig.Program().c_str(), kNeighbourId, kNeighbourId), 0); },
       "EUnsafeFolder", "/Dolvin/Tarnwell Updater\": it belongs to another user"},
      {"update.lock is a link to the user's key",
       [](NeighbourRig& rig) {
         rig.PlantAsNeighbour(rig.Program(), "ln -s '" + (rig.Secrets() / "id_ed25519").string() + "' update.lock");
       },
       "EFCreateError", "/Dolvin/Tarnwell Updater/update.lock\". Too many levels of symbolic links"},
      {"update.lock belongs to the neighbour",
       [](NeighbourRig& rig) { rig.PlantAsNeighbour(rig.Program(), "touch update.lock && chmod 644 update.lock"); },
       "EFCreateError", "/Dolvin/Tarnwell Updater/update.lock\". Operation not permitted"},
  };
  for (const FolderCase& c : cases) {
    SCOPED_TRACE(c.name);
    NeighbourRig rig;
    c.plant(rig);
    auto app = rig.Make();
    std::string failure = "(none)";
    std::string message;
    try {
      app->CheckForUpdate();
    } catch (const Exception& e) {
      failure = e.ClassName();
      message = e.Message();
    }
    EXPECT_EQ(failure, c.failure);
    EXPECT_NE(message.find(c.message), std::string::npos) << message;
    EXPECT_TRUE(rig.http.queryUrls.empty());
    EXPECT_EQ(FolderNames(rig.Secrets()), std::vector<std::string>{"id_ed25519"});
    EXPECT_EQ(ReadFile(rig.Secrets() / "id_ed25519"), "secret");
  }
}

// A sound folder keeps the neighbour out: the run lock cannot even be opened
// by them, and the update goes through as it always did.
TEST(NeighbourFolder, TheFoldersAndTheRunLockAreTheUsersAlone) {
  if (!CanActAsNeighbour()) GTEST_SKIP() << "acting as another user needs root";
  NeighbourRig rig;
  fs::remove_all(rig.Program());
  auto app = rig.Make();
  app->CheckForUpdate();
  EXPECT_EQ(ReadFile(rig.FirmwareFolder() + "new.bin"), "new");

  struct stat info {};
  ASSERT_EQ(::stat(rig.Program().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700U);
  ASSERT_EQ(::stat(rig.FirmwareFolder().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0700U);
  ASSERT_EQ(::stat((rig.Program() / "update.lock").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600U);
  EXPECT_FALSE(AsNeighbour("flock -n '" + (rig.Program() / "update.lock").string() + "' true 2>/dev/null"));
}

}  // namespace
}  // namespace tarnwell::test
