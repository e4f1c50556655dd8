#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "utils/RegistryView.h"

namespace tarnwell {

// Looks one environment variable up; nullopt when it is not set.
using EnvironmentLookup = std::function<std::optional<std::string>(const std::string& name)>;

// The registry's "Shell Folders" keys as a Linux desktop would fill them,
// synthesised from the XDG base directories and the XDG user directories
// ($XDG_CONFIG_HOME/user-dirs.dirs). Every other key is absent, the quick
// launch's MapGroups key among them. Values are absolute paths without a
// trailing "/"; a folder Linux has no counterpart for has no value.
// The environment is read when a key is opened, so a key shows the state of
// that moment.
class XdgRegistryView : public RegistryView {
 public:
  // The process's environment and $HOME (else the password database).
  XdgRegistryView();
  // home: the user's home folder; anything but an absolute path means none.
  XdgRegistryView(EnvironmentLookup environment, std::string home);

  std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryRoot root, const std::string& path) const override;
  std::string SystemFolder() const override;

 private:
  using Values = std::map<std::string, std::string>;

  Values UserShellFolders() const;
  Values CommonShellFolders() const;
  // An XDG base-directory variable, or home + fallback when it is unset,
  // empty or relative. nullopt when neither gives an absolute path.
  std::optional<std::string> BaseDirectory(const std::string& variable, const std::string& fallback) const;
  // The first absolute entry of a ":"-separated XDG search path, or fallback.
  std::string FirstSearchDirectory(const std::string& variable, const std::string& fallback) const;

  EnvironmentLookup environment_;
  std::string home_;
};

// Parses the user-dirs.dirs format: lines of the form XDG_NAME_DIR="$HOME/x"
// or XDG_NAME_DIR="/abs/x". Returns NAME (e.g. "DESKTOP") to the absolute
// path; malformed lines and lines naming relative paths are skipped, and a
// later line for the same name wins.
std::map<std::string, std::string> ParseUserDirs(const std::string& text, const std::string& home);

}  // namespace tarnwell
