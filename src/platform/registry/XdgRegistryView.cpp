/*
 * Answers reads of one registry key, kShellFoldersKey, with folders worked out from the XDG
 * variables, the home directory and user-dirs.dirs. OpenKeyReadOnly collects the user or the
 * common folders anew on each call and hands them over in a SnapshotKey, so a key already open
 * does not change. A user folder that cannot be determined is left out, and reading it throws. The
 * environment lookup and the home directory can be passed in; the default constructor takes those
 * of the process.
 */
#include "platform/registry/XdgRegistryView.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <filesystem>
#include <sstream>
#include <system_error>
#include <string_view>
#include <utility>
#include <vector>

#include "utils/ShellFolders.h"

namespace tarnwell {
namespace {

bool IsAbsolute(const std::string& path) { return !path.empty() && path.front() == '/'; }

// A variable set to nothing gives an empty string, not nullopt; callers that need a path reject it
// through IsAbsolute.
std::optional<std::string> ProcessVariable(const std::string& name) {
  const char* value = std::getenv(name.c_str());
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string HomeOfCurrentUser() {
  if (auto home = ProcessVariable("HOME"); home && IsAbsolute(*home)) return *home;
  long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
  // sysconf returns -1 when the system names no limit, hence the fallback size.
  std::vector<char> buffer(size > 0 ? static_cast<std::size_t>(size) : 16384);
  passwd entry{};
  passwd* result = nullptr;
  // A user without an entry gives return code 0 with a null result, so both are checked. pw_dir
  // points into buffer, and returning a string copies it in time.
  if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &result) == 0 && result != nullptr &&
      result->pw_dir != nullptr) {
    return result->pw_dir;
  }
  return {};
}

class SnapshotKey : public RegistryKey {
 public:
  explicit SnapshotKey(std::map<std::string, std::string> values) : values_(std::move(values)) {}

  bool ValueExists(const std::string& name) const override { return values_.count(name) != 0; }

  std::string ReadString(const std::string& name) const override {
    const auto it = values_.find(name);
    if (it == values_.end()) throw ERegistryException("Registry value '" + name + "' not found");
    return it->second;
  }

 private:
  std::map<std::string, std::string> values_;
};

void SkipBlanks(std::string_view& s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
}

bool Consume(std::string_view& s, std::string_view prefix) {
  // substr stops at the end of s, so a text shorter than the prefix simply does not match, and s
  // is left as it was.
  if (s.substr(0, prefix.size()) != prefix) return false;
  s.remove_prefix(prefix.size());
  return true;
}

// One line of user-dirs.dirs: name and path, or nothing when malformed.
std::optional<std::pair<std::string, std::string>> ParseUserDirLine(std::string_view line, const std::string& home) {
  SkipBlanks(line);
  if (!Consume(line, "XDG_")) return std::nullopt;
  // For XDG_MUSIC_DIR="$HOME/Music" with home /home/u, the name is MUSIC and the path becomes
  // /home/u/Music. Position 0 would mean an empty name; the 4 below is the length of "_DIR".
  const auto nameEnd = line.find("_DIR");
  if (nameEnd == 0 || nameEnd == std::string_view::npos) return std::nullopt;
  std::string name(line.substr(0, nameEnd));
  line.remove_prefix(nameEnd + 4);
  SkipBlanks(line);
  if (!Consume(line, "=")) return std::nullopt;
  SkipBlanks(line);
  if (!Consume(line, "\"")) return std::nullopt;

  std::string path;
  // Consume takes the slash as well, so it is added back after home. An absolute path keeps its
  // leading slash in line for the loop to copy.
  if (Consume(line, "$HOME/")) {
    if (!IsAbsolute(home)) return std::nullopt;
    path = home + "/";
  } else if (line.empty() || line.front() != '/') {
    return std::nullopt;
  }
  bool closed = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      closed = true;
      break;
    }
    // A backslash makes the next character literal, so an escaped quote joins the path instead of
    // ending it.
    if (line[i] == '\\' && i + 1 < line.size()) ++i;
    path += line[i];
  }
  if (!closed) return std::nullopt;
  return std::make_pair(std::move(name), std::move(path));
}

// user-dirs.dirs is a few hundred bytes; the cap keeps a runaway file (or a
// link to a device) from being read whole.
std::string ReadSmallFile(const std::string& path) {
  constexpr std::size_t kLimit = 64 * 1024;
  std::ifstream in(path, std::ios::binary);
  std::string text(kLimit, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Hitting the end early marks the stream as failed, but gcount still tells how much arrived. A
  // file that cannot be opened gives 0 and so an empty text.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

std::map<std::string, std::string> ParseUserDirs(const std::string& text, const std::string& home) {
  std::map<std::string, std::string> dirs;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) {
    // Comments and malformed lines yield no entry; when a name occurs twice, the later line wins.
    if (auto entry = ParseUserDirLine(line, home)) dirs[entry->first] = std::move(entry->second);
  }
  return dirs;
}

XdgRegistryView::XdgRegistryView() : XdgRegistryView(ProcessVariable, HomeOfCurrentUser()) {}

XdgRegistryView::XdgRegistryView(EnvironmentLookup environment, std::string home)
    : environment_(std::move(environment)), home_(std::move(home)) {
  // An empty home_ is the one sign for "no usable home", which the lookups below test.
  if (!IsAbsolute(home_)) home_.clear();
}

std::unique_ptr<RegistryKey> XdgRegistryView::OpenKeyReadOnly(RegistryRoot root, const std::string& path) const {
  // Any other key counts as absent and gives null.
  if (CanonicalRegistryPath(path) != CanonicalRegistryPath(kShellFoldersKey)) return nullptr;
  return std::make_unique<SnapshotKey>(root == RegistryRoot::CurrentUser ? UserShellFolders() : CommonShellFolders());
}

std::string XdgRegistryView::SystemFolder() const {
  // Where a Linux system keeps its own programs (/bin is a link to it on
  // Debian).
  return "/usr/bin/";
}

std::optional<std::string> XdgRegistryView::BaseDirectory(const std::string& variable,
                                                          const std::string& fallback) const {
  // Relative values are invalid by the XDG rules and count as unset.
  if (auto value = environment_(variable); value && IsAbsolute(*value)) return *value;
  // Without a home there is nothing to put the fallback under, so the caller leaves the folder
  // out.
  if (home_.empty()) return std::nullopt;
  return home_ + "/" + fallback;
}

// Takes the first absolute entry of a colon-separated list: "share::/opt/share:/usr/share" gives
// /opt/share. An unset variable, or one without such an entry, gives the fallback.
std::string XdgRegistryView::FirstSearchDirectory(const std::string& variable, const std::string& fallback) const {
  if (auto value = environment_(variable)) {
    std::istringstream entries(*value);
    for (std::string entry; std::getline(entries, entry, ':');) {
      if (IsAbsolute(entry)) return entry;
    }
  }
  return fallback;
}

XdgRegistryView::Values XdgRegistryView::UserShellFolders() const {
  Values values;
  const auto config = BaseDirectory("XDG_CONFIG_HOME", ".config");
  const auto data = BaseDirectory("XDG_DATA_HOME", ".local/share");
  const auto cache = BaseDirectory("XDG_CACHE_HOME", ".cache");
  if (config) {
    values["AppData"] = *config;
    values["Startup"] = *config + "/autostart";
  }
  if (data) {
    // The XDG rule: the data home is created (0700) when it is missing, so a
    // fresh account keeps its data there rather than beside its settings.
    std::error_code ignored;
    // The result is true only when a directory was really created, so an existing one keeps its
    // permissions. An error does not stop the values below from being set.
    if (std::filesystem::create_directories(*data, ignored)) {
      std::filesystem::permissions(*data, std::filesystem::perms::owner_all, ignored);
    }
    values["Local AppData"] = *data;
    values["Fonts"] = *data + "/fonts";
    values["Programs"] = *data + "/applications";
  }
  if (cache) values["Cache"] = *cache;

  auto userDirs =
      config ? ParseUserDirs(ReadSmallFile(*config + "/user-dirs.dirs"), home_) : std::map<std::string, std::string>{};
  // xdg-user-dirs' own lookup gives the desktop this default, and no other.
  if (userDirs.count("DESKTOP") == 0 && !home_.empty()) userDirs["DESKTOP"] = home_ + "/Desktop";
  const std::pair<const char*, const char*> userDirValues[] = {
      {"DESKTOP", "Desktop"},      {"DOCUMENTS", "Personal"}, {"MUSIC", "My Music"},
      {"PICTURES", "My Pictures"}, {"VIDEOS", "My Video"},    {"TEMPLATES", "Templates"},
  };
  // Names outside the table, such as DOWNLOAD, are dropped, and a folder missing from the file
  // gets no value.
  for (const auto& [xdgName, valueName] : userDirValues) {
    if (const auto it = userDirs.find(xdgName); it != userDirs.end()) values[valueName] = it->second;
  }
  return values;
}

// Neither lookup depends on a home directory, so these three values are present on every call.
XdgRegistryView::Values XdgRegistryView::CommonShellFolders() const {
  const std::string data = FirstSearchDirectory("XDG_DATA_DIRS", "/usr/local/share");
  const std::string config = FirstSearchDirectory("XDG_CONFIG_DIRS", "/etc/xdg");
  return {
      {"Common AppData", data},
      {"Common Programs", data + "/applications"},
      {"Common Startup", config + "/autostart"},
  };
}

}  // namespace tarnwell
