/*
 * Hands the contact file's reading, replacing and removal on Windows to the privatefile functions,
 * joining folder and name into one path.
 */
#include <system_error>

#include "crashhandler/mail/ContactFile.h"
#include "crashhandler/mail/PrivateFileWin32.h"

namespace tarnwell::contactfile {

std::optional<std::string> Read(const std::filesystem::path& folder, const char* name) {
  return privatefile::ReadOwn(folder / name);
}

bool Write(const std::filesystem::path& folder, const char* name, const std::string& text) {
  std::error_code ignored;
  std::filesystem::create_directories(folder, ignored);
  // Replace's result tests true on failure, hence the negation; a folder that could not be created
  // is not reported separately.
  return !privatefile::Replace(folder / name, text);
}

void Remove(const std::filesystem::path& folder, const char* name) { privatefile::Remove(folder / name); }

}  // namespace tarnwell::contactfile
