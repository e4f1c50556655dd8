#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "utils/RegistryView.h"

namespace tarnwell::test {

// A registry held in memory. A value without text (std::nullopt) stands for
// one of a non-text type. Records every key that was asked for. The system
// folder is "" until set.
class MemoryRegistry : public RegistryView {
 public:
  using Values = std::map<std::string, std::optional<std::string>>;

  void SetKey(RegistryRoot root, const std::string& path, Values values = {}) {
    keys_[{root, CanonicalRegistryPath(path)}] = std::move(values);
  }

  std::unique_ptr<RegistryKey> OpenKeyReadOnly(RegistryRoot root, const std::string& path) const override {
    opened_.emplace_back(root, path);
    const auto it = keys_.find({root, CanonicalRegistryPath(path)});
    if (it == keys_.end()) return nullptr;
    return std::make_unique<Key>(it->second);
  }

  // Adds the key when it is missing.
  void SetValue(RegistryRoot root, const std::string& path, const std::string& name, std::optional<std::string> value) {
    keys_[{root, CanonicalRegistryPath(path)}][name] = std::move(value);
  }

  void SetSystemFolder(std::string folder) { systemFolder_ = std::move(folder); }
  std::string SystemFolder() const override { return systemFolder_; }

  const std::vector<std::pair<RegistryRoot, std::string>>& Opened() const { return opened_; }

 private:
  class Key : public RegistryKey {
   public:
    explicit Key(Values values) : values_(std::move(values)) {}
    bool ValueExists(const std::string& name) const override { return values_.count(name) != 0; }
    std::string ReadString(const std::string& name) const override {
      const auto it = values_.find(name);
      if (it == values_.end() || !it->second) {
        throw ERegistryException("Invalid data type for '" + name + "'");
      }
      return *it->second;
    }

   private:
    Values values_;
  };

  std::map<std::pair<RegistryRoot, std::string>, Values> keys_;
  std::string systemFolder_;
  mutable std::vector<std::pair<RegistryRoot, std::string>> opened_;
};

}  // namespace tarnwell::test
