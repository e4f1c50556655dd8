#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace tarnwell {

struct Contact {
  std::string name;
  std::string email;
};

// The contact details that "Remember" keeps for the user: a small file
// ("contact.txt", owner-only) in the program's per-user folder.
class ContactMemory {
 public:
  // An empty folder (no per-user folder known) remembers nothing.
  explicit ContactMemory(const std::filesystem::path& folder)
      : file_(folder.empty() ? std::filesystem::path() : folder / "contact.txt") {}

  // What was remembered, or nullopt.
  std::optional<Contact> Recall() const;
  // Keeps contact for next time; false when it could not be written.
  bool Remember(const Contact& contact) const;
  void Forget() const;

  const std::filesystem::path& File() const noexcept { return file_; }

 private:
  std::filesystem::path file_;
};

}  // namespace tarnwell
