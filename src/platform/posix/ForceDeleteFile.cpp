#include "platform/ForceDeleteFile.h"

#include <fcntl.h>
#include <unistd.h>

namespace tarnwell {

bool ForceDeleteFile(const std::string& path) noexcept {
  // c_str() would silently cut the path at an embedded zero and delete
  // another file.
  if (path.find('\0') != std::string::npos) return false;
  // A file's own mode never stops unlink(); only the folder's rights do, and
  // those are the user's to set. unlink() refuses directories by itself.
  return ::unlink(path.c_str()) == 0;
}

bool ForceDeleteFile(const PrivateFolder& folder, const std::string& name) noexcept {
  // A name with a slash or a zero byte would reach past the folder.
  if (name.empty() || name.find_first_of(std::string("/\0", 2)) != std::string::npos) return false;
  return ::unlinkat(folder.Handle(), name.c_str(), 0) == 0;
}

}  // namespace tarnwell
