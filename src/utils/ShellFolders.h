#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "utils/RegistryView.h"

namespace tarnwell {

// Well-known folders, by the values the program passes around as one byte.
enum class TShellFolderKind : std::uint8_t {
  sfAdministrativeTools = 0,
  sfAppData = 1,
  sfCache = 2,
  sfCDBurning = 3,
  sfCookies = 4,
  sfDesktop = 5,
  sfFavorites = 6,
  sfFonts = 7,
  sfHistory = 8,
  sfLocalAppData = 9,
  sfLocalSettings = 10,
  sfMyMusic = 11,
  sfMyPictures = 12,
  sfMyVideo = 13,
  sfNetHood = 14,
  sfPersonal = 15,
  sfPrintHood = 16,
  sfPrograms = 17,
  sfRecent = 18,
  sfSendTo = 19,
  sfStartMenu = 20,
  sfStartup = 21,
  sfTemplates = 22,
  sfQuickLaunch = 23,
  sfWindows = 24,
  sfSystem = 25,
  sfCommonAdministrativeTools = 26,
  sfCommonAppData = 27,
  sfCommonDesktop = 28,
  sfCommonDocuments = 29,
  sfCommonFavorites = 30,
  sfCommonPrograms = 31,
  sfCommonStartMenu = 32,
  sfCommonStartup = 33,
  sfCommonTemplates = 34,
  sfCommonMusic = 35,
  sfCommonPictures = 36,
  sfCommonVideo = 37,
};

// The separator of the paths these utilities return: the system's own.
inline constexpr char kPathDelim = static_cast<char>(std::filesystem::path::preferred_separator);

// Registry keys the shell records its folders under.
inline constexpr const char* kShellFoldersKey =
    "\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\";
inline constexpr const char* kMapGroupsKey = "\\Software\\MicroSoft\\Windows\\CurrentVersion\\GrpConv\\MapGroups\\";

// The folder's path ending in exactly one kPathDelim, or "" when it is not
// recorded (missing key or value, an empty or unreadable value, a kind above
// 37). The all-users kinds (26..37) read RegistryRoot::LocalMachine, all
// others RegistryRoot::CurrentUser; sfSystem and sfWindows read no
// registry key: they come from registry.SystemFolder().
std::string GetShellFolder(TShellFolderKind kind, const RegistryView& registry);

// True when GetShellFolder(kind) names an existing directory.
bool ShellFolderExists(TShellFolderKind kind, const RegistryView& registry);

// The text of the value, or defaultValue when it is missing or cannot be read
// as text. Never throws.
std::string ReadRegistryString(const RegistryKey& key, const std::string& name, const std::string& defaultValue);

// The parent of registry.SystemFolder(), ending in kPathDelim.
std::string GetWindowsFolder(const RegistryView& registry);

}  // namespace tarnwell
