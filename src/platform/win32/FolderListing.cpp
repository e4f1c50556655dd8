// The firmware folder's listing with FindFirstFileW.
#include "platform/FolderListing.h"

#include <windows.h>

#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

std::optional<std::vector<std::string>> ListPlainFiles(const std::string& folder) {
  std::string where = folder;
  if (!where.empty() && where.back() != '\\' && where.back() != '/') where += '\\';
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = WideFromText(where + "*.*");
  const FindHandle find(
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
  std::vector<std::string> names;
  if (find.get() == INVALID_HANDLE_VALUE) {
    // A folder without a single entry (a drive's root) is no failure.
    if (::GetLastError() == ERROR_FILE_NOT_FOUND) return names;
    return std::nullopt;
  }
  // Links are left out as on Linux: the store never acts through one.
  constexpr DWORD kSkipped =
      FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_REPARSE_POINT;
  do {
    if ((entry.dwFileAttributes & kSkipped) == 0) names.push_back(TextFromWide(entry.cFileName));
  } while (::FindNextFileW(find.get(), &entry));
  if (::GetLastError() != ERROR_NO_MORE_FILES) return std::nullopt;
  return names;
}

std::optional<std::vector<std::string>> ListPlainFiles(const PrivateFolder& folder) {
  return ListPlainFiles(folder.Path());
}

}  // namespace tarnwell
