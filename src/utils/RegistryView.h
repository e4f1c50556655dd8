#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "utils/Exception.h"

namespace tarnwell {

// A value exists but cannot be read the way it was asked for.
TARNWELL_EXCEPTION(ERegistryException, Exception);

enum class RegistryRoot { CurrentUser, LocalMachine };

// One key, opened for reading. Closed when destroyed.
class RegistryKey {
 public:
  virtual ~RegistryKey() = default;
  virtual bool ValueExists(const std::string& name) const = 0;
  // The text of a value. Throws ERegistryException when the value is missing
  // or holds no text.
  virtual std::string ReadString(const std::string& name) const = 0;
};

// Read-only access to the registry, or to what stands in for it.
class RegistryView {
 public:
  virtual ~RegistryView() = default;
  // Key paths use "\" between names; leading and trailing "\" and letter case
  // do not matter. Returns nullptr when the key cannot be opened.
  virtual std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryRoot root, const std::string& path) const = 0;
  // The folder of the system's own programs, ending in the path separator;
  // "" when the system does not say. The shell-folder lookup names it
  // beside the registry's folders.
  virtual std::string SystemFolder() const = 0;
};

// The form in which two key paths that name the same key compare equal:
// lower case (ASCII), no leading or trailing "\".
std::string CanonicalRegistryPath(std::string_view path);

}  // namespace tarnwell
