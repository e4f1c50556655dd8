/*
 * Turns a folder kind into path text, taken from a registry value or, for sfSystem and sfWindows,
 * from RegistryView::SystemFolder(). GetShellFolder is the entry: it sends three kinds to their
 * own sources and finds the rest in a table of value names indexed by the kind's number. Registry
 * text passes through ReadRegistryString, which turns a failed read into a default, and then
 * WithOneTrailingDelim. Nothing is cached, so each call opens its key again.
 */
#include "utils/ShellFolders.h"

#include <array>
#include <filesystem>
#include <string_view>
#include <system_error>

#include "utils/PathText.h"

namespace tarnwell {
namespace {

// Value names under kShellFoldersKey, indexed by kind. The quick-launch and
// the two registry-free kinds have none here.
constexpr std::array<std::string_view, 38> kValueNames{
    "Administrative Tools",
    "AppData",
    "Cache",
    "CD Burning",
    "Cookies",
    "Desktop",
    "Favorites",
    "Fonts",
    "History",
    "Local AppData",
    "Local Settings",
    "My Music",
    "My Pictures",
    "My Video",
    "NetHood",
    "Personal",
    "PrintHood",
    "Programs",
    "Recent",
    "SendTo",
    "Start Menu",
    "Startup",
    "Templates",
    "",
    "",
    "",
    "Common Administrative Tools",
    "Common AppData",
    "Common Desktop",
    "Common Documents",
    "Common Favorites",
    "Common Programs",
    "Common Start Menu",
    "Common Startup",
    "Common Templates",
    "CommonMusic",
    "CommonPictures",
    "CommonVideo",
};

// Table and enum are matched by position alone. These checks stand on both sides of the empty
// slots 23 to 25 and at the end (37), so a name dropped or added between them breaks the build.
static_assert(kValueNames[static_cast<std::size_t>(TShellFolderKind::sfTemplates)] == "Templates");
static_assert(kValueNames[static_cast<std::size_t>(TShellFolderKind::sfCommonAdministrativeTools)] ==
              "Common Administrative Tools");
static_assert(kValueNames[static_cast<std::size_t>(TShellFolderKind::sfCommonVideo)] == "CommonVideo");

constexpr std::string_view kQuickLaunchValue = "Quick Launch";

std::string QuickLaunchSuffix() {
  std::string suffix = "Microsoft\\Internet Explorer\\Quick Launch\\";
  for (char& c : suffix) {
    // The literal is written with "\"; where the system's separator is another, it must match the
    // AppData path it is appended to.
    if (c == '\\') c = kPathDelim;
  }
  return suffix;
}

// A stored path with or without its final separator gives the same result,
// and a lone separator gives "".
std::string WithOneTrailingDelim(std::string path) {
  if (!path.empty() && path.back() == kPathDelim) path.pop_back();
  if (!path.empty()) path += kPathDelim;
  return path;
}

RegistryRoot RootOf(TShellFolderKind kind) {
  const auto value = static_cast<unsigned>(kind);
  // Relies on the all-users kinds forming one unbroken run of numbers; a kind added outside it
  // would be read from CurrentUser.
  const bool allUsers = value >= static_cast<unsigned>(TShellFolderKind::sfCommonAdministrativeTools) &&
                        value <= static_cast<unsigned>(TShellFolderKind::sfCommonVideo);
  return allUsers ? RegistryRoot::LocalMachine : RegistryRoot::CurrentUser;
}

std::string QuickLaunchFolder(const RegistryView& registry) {
  const auto key = registry.OpenKeyReadOnly(RootOf(TShellFolderKind::sfQuickLaunch), kMapGroupsKey);
  // A key that cannot be opened ends the lookup. The AppData fallback below serves only an opened
  // key whose value is absent, unreadable, empty or a lone separator.
  if (!key) return {};
  std::string path = WithOneTrailingDelim(ReadRegistryString(*key, std::string(kQuickLaunchValue), ""));
  if (!path.empty()) return path;
  const std::string appData = GetShellFolder(TShellFolderKind::sfAppData, registry);
  return appData.empty() ? std::string() : appData + QuickLaunchSuffix();
}

}  // namespace

std::string ReadRegistryString(const RegistryKey& key, const std::string& name, const std::string& defaultValue) {
  try {
    if (key.ValueExists(name)) return key.ReadString(name);
  } catch (const std::exception&) {
    // An unreadable value counts as absent.
  }
  return defaultValue;
}

std::string GetShellFolder(TShellFolderKind kind, const RegistryView& registry) {
  switch (kind) {
    case TShellFolderKind::sfSystem: return registry.SystemFolder();
    case TShellFolderKind::sfWindows: return GetWindowsFolder(registry);
    case TShellFolderKind::sfQuickLaunch: return QuickLaunchFolder(registry);
    default: break;
  }
  const auto key = registry.OpenKeyReadOnly(RootOf(kind), kShellFoldersKey);
  if (!key) return {};
  const auto index = static_cast<std::size_t>(kind);
  // The enum's type is one byte, so a cast can bring in 38 to 255; this keeps them from indexing
  // past the table.
  if (index >= kValueNames.size()) return {};
  return WithOneTrailingDelim(ReadRegistryString(*key, std::string(kValueNames[index]), ""));
}

bool ShellFolderExists(TShellFolderKind kind, const RegistryView& registry) {
  const std::string path = GetShellFolder(kind, registry);
  // A zero byte would cut the path short and test another item.
  if (path.empty() || path.find('\0') != std::string::npos) return false;
  std::error_code ec;
  // With the error_code overload a failed query gives false instead of an exception.
  return std::filesystem::is_directory(PathFromText(path), ec);
}

std::string GetWindowsFolder(const RegistryView& registry) {
  std::string path = registry.SystemFolder();
  if (!path.empty() && path.back() == kPathDelim) path.pop_back();
  // "C:\Windows\System32\" loses its final separator, then everything after the last one left,
  // giving "C:\Windows\". Stopping at ":" too keeps the drive: "C:System32" gives "C:\".
  const auto last = path.find_last_of(std::string{kPathDelim, ':'});
  path.erase(last == std::string::npos ? 0 : last + 1);
  if (path.empty() || path.back() != kPathDelim) path += kPathDelim;
  return path;
}

}  // namespace tarnwell
