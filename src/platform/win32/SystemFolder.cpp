/*
 * Asks Windows for its system directory and returns it as UTF-8 text ending in a backslash, or
 * empty text when either call fails.
 */
#include <windows.h>

#include <vector>

#include "platform/win32/WideText.h"
#include "platform/SystemFolder.h"

namespace tarnwell {

std::string GetSystemFolder() {
  const UINT needed = ::GetSystemDirectoryW(nullptr, 0);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed);
  const UINT length = ::GetSystemDirectoryW(buffer.data(), needed);
  // Success leaves out the closing zero: needed 20, length 19 for C:\Windows\System32.
  if (length == 0 || length >= needed) return {};
  std::string path = TextFromWide(std::wstring(buffer.data(), length));
  if (path.back() != '\\') path += '\\';
  return path;
}

}  // namespace tarnwell
