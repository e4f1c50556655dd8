#include <windows.h>

#include "platform/win32/WideText.h"
#include "platform/ForceDeleteFile.h"

namespace tarnwell {

bool ForceDeleteFile(const std::string& path) noexcept {
  // A zero byte would cut the path short and delete another file.
  if (path.find('\0') != std::string::npos) return false;
  try {
    const std::wstring wide = WideFromText(path);
    // A read-only file goes too. DeleteFileW refuses folders by itself.
    ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
    return ::DeleteFileW(wide.c_str()) != FALSE;
  } catch (...) {
    return false;
  }
}

bool ForceDeleteFile(const PrivateFolder& folder, const std::string& name) noexcept {
  if (name.find_first_of("/\\") != std::string::npos) return false;
  try {
    return ForceDeleteFile(folder.Path() + name);
  } catch (...) {
    return false;
  }
}

}  // namespace tarnwell
