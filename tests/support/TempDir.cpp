/*
 * Gives a test a folder of its own and reads and writes whole files as raw bytes. On both
 * platforms the name is claimed by creating the folder, so two tests running at once do not end up
 * sharing one. The destructor restores the owner's rights before it deletes, and ignores errors
 * from the file system.
 */
#include "TempDir.h"

#include <cstdlib>
#include <fstream>
#include <random>
#include <string>
#include <stdexcept>
#include <system_error>
#include <vector>

namespace tarnwell::test {

TempDir::TempDir() {
#ifdef _WIN32
  // No mkdtemp: a new name is taken by creating it, which fails if it exists.
  const auto base = std::filesystem::temp_directory_path();
  for (unsigned attempt = 0;; ++attempt) {
    const auto candidate =
        base / ("tarnwell-" + std::to_string(std::random_device{}()) + "-" + std::to_string(attempt));
    // False means the name is taken, so the next attempt draws another. Other errors throw, which
    // keeps the loop from running on when the temp folder cannot be written.
    if (std::filesystem::create_directory(candidate)) {
      path_ = candidate;
      return;
    }
  }
#else
  std::string pattern = (std::filesystem::temp_directory_path() / "tarnwell-XXXXXX").string();
  // mkdtemp replaces the X's in place, so it needs a writable buffer with a closing zero.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (!::mkdtemp(buffer.data())) throw std::system_error(errno, std::generic_category(), "mkdtemp");
  path_ = buffer.data();
#endif
}

TempDir::~TempDir() {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Tests take rights away; give them back so the folder can go.
  fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Changing rights through a link would alter its target, which may lie outside this folder. A
    // folder gets its rights back here before the increment tries to enter it.
    if (!it->is_symlink()) fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(path_, ec);
}

std::filesystem::path TempDir::WriteFile(const std::string& name, const std::string& bytes) const {
  const auto file = path_ / name;
  // The qualifier is needed: inside the class, the member of the same name hides the free
  // function.
  test::WriteFile(file, bytes);
  return file;
}

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  std::string bytes(static_cast<std::size_t>(std::filesystem::file_size(path)), '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Cuts off the unread tail if the file shrank after its size was taken. Bytes added since then
  // are not read.
  bytes.resize(static_cast<std::size_t>(in.gcount()));
  return bytes;
}

}  // namespace tarnwell::test
