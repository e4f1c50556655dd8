// What the test prefix opens .bin files with: appends the path it was given,
// one line, to the file that TARNWELL_LAUNCH_RECORD names.
#include <windows.h>

#include <string>

#include "platform/win32/WideText.h"

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR commandLine, int /*show*/) {
  wchar_t record[32768] = {};
  if (::GetEnvironmentVariableW(L"TARNWELL_LAUNCH_RECORD", record, 32768) == 0) return 2;
  std::wstring path = commandLine;
  if (path.size() >= 2 && path.front() == L'"' && path.back() == L'"') path = path.substr(1, path.size() - 2);
  const std::string line = tarnwell::TextFromWide(path) + "\n";
  const HANDLE file = ::CreateFileW(record, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  DWORD written = 0;
  ::WriteFile(file, line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
  ::CloseHandle(file);
  return 0;
}
