#pragma once

#include <filesystem>
#include <string>

namespace tarnwell::test {

// A fresh folder under the system's temp folder, removed with its contents
// at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::filesystem::path& Path() const noexcept { return path_; }
  // Writes a file of that name into the folder and returns its path.
  std::filesystem::path WriteFile(const std::string& name, const std::string& bytes = "x") const;

 private:
  std::filesystem::path path_;
};

// Writes bytes to path, replacing it.
void WriteFile(const std::filesystem::path& path, const std::string& bytes);
std::string ReadFile(const std::filesystem::path& path);

}  // namespace tarnwell::test
