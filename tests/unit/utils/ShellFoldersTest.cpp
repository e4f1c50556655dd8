/*
 * Checks how a folder kind turns into a path, using an in-memory registry that a test fills with
 * SetKey before the lookup runs. The expected values fix the contract: a stored path comes back
 * with a trailing separator, and a failed lookup gives an empty string. Quick Launch has its own
 * key with a fallback built on AppData, and the system and Windows folders bypass the registry.
 * Registries are local to a test or a loop pass, so no case sees keys left by another.
 */
#include "utils/ShellFolders.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "MemoryRegistry.h"
#include "TempDir.h"

namespace tarnwell {
namespace {

using test::MemoryRegistry;
using K = TShellFolderKind;

const char* const kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
// Spelled out separately from kMapGroupsKey. The CanonicalRegistryPath test compares the two, so
// they may differ only in case and outer backslashes.
const char* const kMapGroups = "Software\\Microsoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups";

// Pins sample positions across the enumeration, so a kind inserted or moved before one of them
// shows up here. With sfCommonVideo at 37, the value 38 is free to serve as an unknown kind
// further down.
TEST(ShellFolders, KeepsTheEnumerationValues) {
  EXPECT_EQ(static_cast<int>(K::sfAdministrativeTools), 0);
  EXPECT_EQ(static_cast<int>(K::sfLocalAppData), 9);
  EXPECT_EQ(static_cast<int>(K::sfQuickLaunch), 23);
  EXPECT_EQ(static_cast<int>(K::sfCommonAdministrativeTools), 26);
  EXPECT_EQ(static_cast<int>(K::sfCommonVideo), 37);
  EXPECT_EQ(sizeof(TShellFolderKind), 1u);
}

struct StoredCase {
  std::optional<std::string> Stored;  // nullopt: the value is missing
  std::string Expected;
};

TEST(ShellFolders, ResultEndsInExactlyOneSeparator) {
  // The rows fit one rule: drop one trailing separator, give an empty result if nothing is left,
  // otherwise append one. "/" shrinks to "" and stays empty, while a path ending in "//" loses
  // one, gets it back and so still ends in two.
  const StoredCase cases[] = {
      {"/home/someone/.local/share", "/home/someone/.local/share/"},
      {"/home/someone/.local/share/", "/home/someone/.local/share/"},
      {"/home/someone/.local/share//", "/home/someone/.local/share//"},  // only one is removed
      {"/", ""},
      {"", ""},
      {std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored.value_or("<missing>"));
    MemoryRegistry registry;
    // AppData is a decoy: a lookup that reads the wrong value would return "/elsewhere/" and fail
    // even the rows that expect an empty result.
    MemoryRegistry::Values values{{"AppData", "/elsewhere"}};
    // A missing value is left out of the map. Storing nullopt in the map is a different case, a
    // value that is present but not text, which the next test covers.
    if (c.Stored) values["Local AppData"] = *c.Stored;
    registry.SetKey(RegistryRoot::CurrentUser, kShellFolders, values);
    EXPECT_EQ(GetShellFolder(K::sfLocalAppData, registry), c.Expected);
  }
}

TEST(ShellFolders, MissingKeyNonTextValueAndUnknownKindGiveEmpty) {
  // No SetKey call here, so the key itself is absent, not just the value.
  MemoryRegistry empty;
  EXPECT_EQ(GetShellFolder(K::sfLocalAppData, empty), "");

  MemoryRegistry registry;
  registry.SetKey(RegistryRoot::CurrentUser, kShellFolders,
                  {{"Local AppData", std::nullopt}, {"AppData", "/home/someone/.config"}});
  EXPECT_EQ(GetShellFolder(K::sfLocalAppData, registry), "");
  // Reads a text value from the same key, which shows that the empty result above comes from the
  // unreadable value and not from a key that failed to open.
  EXPECT_EQ(GetShellFolder(K::sfAppData, registry), "/home/someone/.config/");
  // 38 is one past the last kind and 255 is the largest number one byte holds. Both must give an
  // empty string, not a neighbouring kind's folder.
  EXPECT_EQ(GetShellFolder(static_cast<K>(38), registry), "");
  EXPECT_EQ(GetShellFolder(static_cast<K>(255), registry), "");
}

TEST(ShellFolders, EachKindReadsItsValueUnderItsRoot) {
  struct KindCase {
    K Kind;
    const char* Value;
  };
  const auto cu = RegistryRoot::CurrentUser;
  const auto lm = RegistryRoot::LocalMachine;
  // These 35 rows leave out sfQuickLaunch, sfSystem and sfWindows, which have tests of their own;
  // together they account for the values 0 to 37. Value names must match exactly: the last three
  // have no space after "Common", unlike the other machine-wide ones. A new kind needs a row here.
  const std::pair<RegistryRoot, KindCase> cases[] = {
      {cu, {K::sfAdministrativeTools, "Administrative Tools"}},
      {cu, {K::sfAppData, "AppData"}},
      {cu, {K::sfCache, "Cache"}},
      {cu, {K::sfCDBurning, "CD Burning"}},
      {cu, {K::sfCookies, "Cookies"}},
      {cu, {K::sfDesktop, "Desktop"}},
      {cu, {K::sfFavorites, "Favorites"}},
      {cu, {K::sfFonts, "Fonts"}},
      {cu, {K::sfHistory, "History"}},
      {cu, {K::sfLocalAppData, "Local AppData"}},
      {cu, {K::sfLocalSettings, "Local Settings"}},
      {cu, {K::sfMyMusic, "My Music"}},
      {cu, {K::sfMyPictures, "My Pictures"}},
      {cu, {K::sfMyVideo, "My Video"}},
      {cu, {K::sfNetHood, "NetHood"}},
      {cu, {K::sfPersonal, "Personal"}},
      {cu, {K::sfPrintHood, "PrintHood"}},
      {cu, {K::sfPrograms, "Programs"}},
      {cu, {K::sfRecent, "Recent"}},
      {cu, {K::sfSendTo, "SendTo"}},
      {cu, {K::sfStartMenu, "Start Menu"}},
      {cu, {K::sfStartup, "Startup"}},
      {cu, {K::sfTemplates, "Templates"}},
      {lm, {K::sfCommonAdministrativeTools, "Common Administrative Tools"}},
      {lm, {K::sfCommonAppData, "Common AppData"}},
      {lm, {K::sfCommonDesktop, "Common Desktop"}},
      {lm, {K::sfCommonDocuments, "Common Documents"}},
      {lm, {K::sfCommonFavorites, "Common Favorites"}},
      {lm, {K::sfCommonPrograms, "Common Programs"}},
      {lm, {K::sfCommonStartMenu, "Common Start Menu"}},
      {lm, {K::sfCommonStartup, "Common Startup"}},
      {lm, {K::sfCommonTemplates, "Common Templates"}},
      {lm, {K::sfCommonMusic, "CommonMusic"}},
      {lm, {K::sfCommonPictures, "CommonPictures"}},
      {lm, {K::sfCommonVideo, "CommonVideo"}},
  };
  for (const auto& [root, c] : cases) {
    SCOPED_TRACE(c.Value);
    MemoryRegistry registry;
    registry.SetKey(root, kShellFolders, {{c.Value, "/right"}});
    // The other root holds the same value name with a different path, so reading from the wrong
    // root gives "/wrong/" instead of passing unnoticed.
    registry.SetKey(root == cu ? lm : cu, kShellFolders, {{c.Value, "/wrong"}});
    EXPECT_EQ(GetShellFolder(c.Kind, registry), "/right/");
  }
}

TEST(ShellFolders, QuickLaunchFallsBackOnlyWhenItsKeyOpens) {
  // The AppData path below, a separator, and then the fixed Quick Launch subfolder.
  const std::string fallBack = "/home/someone/.config/Microsoft/Internet Explorer/Quick Launch/";
  const MemoryRegistry::Values appData{{"AppData", "/home/someone/.config"}};

  MemoryRegistry withValue;
  withValue.SetKey(RegistryRoot::CurrentUser, kMapGroups, {{"Quick Launch", "/ql/"}});
  withValue.SetKey(RegistryRoot::CurrentUser, kShellFolders, appData);
  EXPECT_EQ(GetShellFolder(K::sfQuickLaunch, withValue), "/ql/");

  MemoryRegistry emptyValue;
  // "/" is empty once its separator is dropped, so it counts as no value and the fallback applies.
  emptyValue.SetKey(RegistryRoot::CurrentUser, kMapGroups, {{"Quick Launch", "/"}});
  emptyValue.SetKey(RegistryRoot::CurrentUser, kShellFolders, appData);
  EXPECT_EQ(GetShellFolder(K::sfQuickLaunch, emptyValue), fallBack);

  MemoryRegistry noValue;
  // The key exists but holds no values. That is enough to reach the fallback.
  noValue.SetKey(RegistryRoot::CurrentUser, kMapGroups);
  noValue.SetKey(RegistryRoot::CurrentUser, kShellFolders, appData);
  EXPECT_EQ(GetShellFolder(K::sfQuickLaunch, noValue), fallBack);

  // The fallback needs AppData. Without it the result is empty, not the bare subfolder path.
  MemoryRegistry noAppData;
  noAppData.SetKey(RegistryRoot::CurrentUser, kMapGroups);
  EXPECT_EQ(GetShellFolder(K::sfQuickLaunch, noAppData), "");

  // AppData is available here, yet the result is empty: a MapGroups key that does not open ends
  // the lookup before the fallback.
  MemoryRegistry noKey;
  noKey.SetKey(RegistryRoot::CurrentUser, kShellFolders, appData);
  EXPECT_EQ(GetShellFolder(K::sfQuickLaunch, noKey), "");
}

TEST(ShellFolders, SystemAndWindowsFoldersReadNoRegistry) {
  MemoryRegistry registry;
  registry.SetSystemFolder("/usr/bin/");
  EXPECT_EQ(GetShellFolder(K::sfSystem, registry), "/usr/bin/");
  // The Windows folder is the parent of the system folder: "/usr/bin/" loses its last part and
  // becomes "/usr/".
  EXPECT_EQ(GetShellFolder(K::sfWindows, registry), "/usr/");
  EXPECT_EQ(GetWindowsFolder(registry), "/usr/");
  // Checked after all three lookups, so a key opened by any one of them would fail the test.
  EXPECT_TRUE(registry.Opened().empty());
}

TEST(ShellFolders, ExistsOnlyForADirectory) {
  test::TempDir dir;
  // A real file on disk, so its row tells "is a directory" apart from "something exists at this
  // path".
  const auto file = dir.WriteFile("file");
  struct ExistsCase {
    std::optional<std::string> Stored;
    bool Exists;
  };
  const ExistsCase cases[] = {
      {dir.Path().string(), true},
      {dir.Path().string() + "/", true},
      {file.string(), false},
      {(dir.Path() / "missing").string(), false},
      {"", false},
      {std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Stored.value_or("<missing>"));
    MemoryRegistry registry;
    MemoryRegistry::Values values;
    if (c.Stored) values["Local AppData"] = *c.Stored;
    registry.SetKey(RegistryRoot::CurrentUser, kShellFolders, values);
    EXPECT_EQ(ShellFolderExists(K::sfLocalAppData, registry), c.Exists);
  }
}

TEST(ReadRegistryString, GivesTheDefaultForMissingOrUnreadableValues) {
  MemoryRegistry registry;
  registry.SetKey(RegistryRoot::CurrentUser, "k", {{"text", "t"}, {"binary", std::nullopt}});
  const auto key = registry.OpenKeyReadOnly(RegistryRoot::CurrentUser, "k");
  // Must stay fatal, because the lines below dereference the key.
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(ReadRegistryString(*key, "text", "d"), "t");
  EXPECT_EQ(ReadRegistryString(*key, "binary", "d"), "d");
  EXPECT_EQ(ReadRegistryString(*key, "missing", "d"), "d");
}

TEST(CanonicalRegistryPath, IgnoresCaseAndOuterSeparators) {
  EXPECT_EQ(CanonicalRegistryPath(kMapGroupsKey), CanonicalRegistryPath(kMapGroups));
  // Letters are lowered and the outer backslashes go, but the inner one stays because it separates
  // the key names. A path made only of separators becomes empty.
  EXPECT_EQ(CanonicalRegistryPath("\\A\\b\\"), "a\\b");
  EXPECT_EQ(CanonicalRegistryPath("\\\\"), "");
}

}  // namespace
}  // namespace tarnwell
