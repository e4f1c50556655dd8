/*
 * Checks how a registry-like view answers Windows shell-folder queries from XDG environment
 * variables, a home directory and the user-dirs.dirs file. Each test passes in a fake environment
 * and home, so the real account's settings play no part. Most queries go through GetShellFolder,
 * which returns a path with a closing slash, or an empty string when the folder is unknown.
 */
#include "platform/registry/XdgRegistryView.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "TempDir.h"
#include "utils/ShellFolders.h"

namespace tarnwell {
namespace {

using K = TShellFolderKind;
using Env = std::map<std::string, std::string>;

// The map is moved into the closure, so the lookup owns its data and callers may pass temporaries.
// An unset name gives nullopt, while a variable set to an empty string gives that empty string;
// the two reach the view as different inputs.
EnvironmentLookup LookupIn(Env env) {
  return [env = std::move(env)](const std::string& name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
}

TEST(XdgRegistryView, BaseDirectoriesFollowTheXdgVariables) {
  struct BaseCase {
    const char* Name;
    Env Vars;
    std::string LocalAppData;
    std::string AppData;
    std::string Cache;
  };
  const std::string home = "/home/someone";
  // A closing slash is added only where it is missing: "/data" becomes "/data/", but "/cfg/" stays
  // as it is. Values that do not start with a slash count as unset, so "data", "" and "~/c" all
  // fall back to the folders under home; the tilde is not expanded.
  const BaseCase cases[] = {
      {"unset", {}, home + "/.local/share/", home + "/.config/", home + "/.cache/"},
      {"set",
       {{"XDG_DATA_HOME", "/data"}, {"XDG_CONFIG_HOME", "/cfg/"}, {"XDG_CACHE_HOME", "/c"}},
       "/data/",
       "/cfg/",
       "/c/"},
      {"relative or empty",
       {{"XDG_DATA_HOME", "data"}, {"XDG_CONFIG_HOME", ""}, {"XDG_CACHE_HOME", "~/c"}},
       home + "/.local/share/",
       home + "/.config/",
       home + "/.cache/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const XdgRegistryView view(LookupIn(c.Vars), home);
    EXPECT_EQ(GetShellFolder(K::sfLocalAppData, view), c.LocalAppData);
    EXPECT_EQ(GetShellFolder(K::sfAppData, view), c.AppData);
    EXPECT_EQ(GetShellFolder(K::sfCache, view), c.Cache);
  }
}

TEST(XdgRegistryView, WithoutAHomeOnlyAbsoluteVariablesCount) {
  // An empty and a relative home are treated alike: nothing is built from them, so folders that
  // need the home come back empty, while the absolute XDG_CONFIG_HOME still gives "/cfg/".
  for (const std::string home : {"", "relative/home"}) {
    SCOPED_TRACE(home);
    const XdgRegistryView view(LookupIn({{"XDG_CONFIG_HOME", "/cfg"}}), home);
    EXPECT_EQ(GetShellFolder(K::sfLocalAppData, view), "");
    EXPECT_EQ(GetShellFolder(K::sfAppData, view), "/cfg/");
    EXPECT_EQ(GetShellFolder(K::sfDesktop, view), "");
  }
}

TEST(XdgRegistryView, AMissingDataHomeIsCreatedPrivateAndSoExists) {
  test::TempDir home;
  const XdgRegistryView view(LookupIn({}), home.Path().string());
  // Otherwise a fresh account's firmware would land under its settings, and
  // be orphaned once anything creates the data home.
  EXPECT_TRUE(ShellFolderExists(K::sfLocalAppData, view));
  // owner_all is mode 0700, and the comparison is exact, so a single group or other bit would fail
  // it.
  const auto rights = std::filesystem::status(home.Path() / ".local/share").permissions();
  EXPECT_EQ(rights, std::filesystem::perms::owner_all);
}

TEST(XdgRegistryView, TheSystemFolderIsUsrBin) {
  const XdgRegistryView view(LookupIn({}), "/home/someone");
  EXPECT_EQ(view.SystemFolder(), "/usr/bin/");
  // The Windows folder is the parent of the system folder: "/usr/bin/" gives "/usr/".
  EXPECT_EQ(GetWindowsFolder(view), "/usr/");
}

TEST(XdgRegistryView, OnlyTheShellFoldersKeysExist) {
  // XDG_DATA_DIRS is a colon-separated list. "relative" is skipped, "/opt/share" is the first
  // absolute entry and wins, and "/usr/share" is not used.
  const XdgRegistryView view(LookupIn({{"XDG_DATA_DIRS", "relative:/opt/share:/usr/share"}}), "/home/someone");
  EXPECT_EQ(view.OpenKeyReadOnly(RegistryRoot::CurrentUser, kMapGroupsKey), nullptr);
  EXPECT_EQ(view.OpenKeyReadOnly(RegistryRoot::CurrentUser, "\\Software"), nullptr);
  // Key paths match without regard to case, as in the Windows registry, so the all-lowercase
  // spelling opens the key too.
  EXPECT_NE(view.OpenKeyReadOnly(RegistryRoot::CurrentUser,
                                 "software\\microsoft\\windows\\currentversion\\explorer\\shell folders"),
            nullptr);
  // The key exists but has no value for these folders, which reads as an empty path rather than an
  // error.
  EXPECT_EQ(GetShellFolder(K::sfQuickLaunch, view), "");
  EXPECT_EQ(GetShellFolder(K::sfCookies, view), "");
  EXPECT_EQ(GetShellFolder(K::sfCommonAppData, view), "/opt/share/");
  EXPECT_EQ(GetShellFolder(K::sfCommonDesktop, view), "");
}

TEST(ParseUserDirs, KeepsWellFormedLinesOnly) {
  const std::string text =
      "# written by xdg-user-dirs-update\n"
      "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
      "  XDG_MUSIC_DIR = \"/media/music\"\n"
      "XDG_PICTURES_DIR=\"$HOME/My \\\"Pics\\\"\"\n"
      "XDG_VIDEOS_DIR=\"$HOME/\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Old\"\n"
      "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
      "XDG_TEMPLATES_DIR=\"Templates\"\n"   // relative
      "XDG_PUBLICSHARE_DIR=\"$HOME\"\n"     // no slash after $HOME
      "XDG_DOWNLOAD_DIR=$HOME/Downloads\n"  // unquoted
      "XDG_A_DIR=\"/unterminated\n"
      "XDG__DIR=\"/no-name\"\n"
      "#XDG_B_DIR=\"/commented\"\n"
      "XDG_C_DIRS=\"/wrong-suffix\"\n";
  // Names are what stands between "XDG_" and "_DIR". Blanks around the name and the equals sign
  // are accepted, an escaped quote is unescaped, and "$HOME/" becomes the home with its slash. For
  // a repeated name the last line wins, so DOCUMENTS is Docs and not Old.
  const std::map<std::string, std::string> expected{
      {"DESKTOP", "/home/someone/Desktop"},      {"MUSIC", "/media/music"},
      {"PICTURES", "/home/someone/My \"Pics\""}, {"VIDEOS", "/home/someone/"},
      {"DOCUMENTS", "/home/someone/Docs"},
  };
  EXPECT_EQ(ParseUserDirs(text, "/home/someone"), expected);
}

TEST(XdgRegistryView, UserDirectoriesComeFromTheConfigFolder) {
  test::TempDir home;
  const auto config = home.Path() / "cfg";
  std::filesystem::create_directories(config);
  // The stream is a temporary, so it is flushed and closed at the end of this statement, before a
  // view can read the file.
  std::ofstream(config / "user-dirs.dirs") << "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n"
                                              "XDG_MUSIC_DIR=\"$HOME/Music\"\n"
                                              "XDG_PICTURES_DIR=\"/pics\"\n"
                                              "XDG_VIDEOS_DIR=\"$HOME/Videos\"\n"
                                              "XDG_TEMPLATES_DIR=\"$HOME/Templates\"\n";
  const std::string h = home.Path().string();
  const XdgRegistryView view(LookupIn({{"XDG_CONFIG_HOME", config.string()}}), h);
  EXPECT_EQ(GetShellFolder(K::sfPersonal, view), h + "/Docs/");
  EXPECT_EQ(GetShellFolder(K::sfMyMusic, view), h + "/Music/");
  EXPECT_EQ(GetShellFolder(K::sfMyPictures, view), "/pics/");
  EXPECT_EQ(GetShellFolder(K::sfMyVideo, view), h + "/Videos/");
  EXPECT_EQ(GetShellFolder(K::sfTemplates, view), h + "/Templates/");
  // Not in the file: the desktop keeps xdg-user-dirs' default.
  EXPECT_EQ(GetShellFolder(K::sfDesktop, view), h + "/Desktop/");

  // The file under ~/.config is not the one in use here.
  const XdgRegistryView defaultConfig(LookupIn({}), h);
  // The default ~/.config holds no such file here, and unlike the desktop the documents folder has
  // no fallback, so the answer is empty.
  EXPECT_EQ(GetShellFolder(K::sfPersonal, defaultConfig), "");
}

}  // namespace
}  // namespace tarnwell
