// Drives the crash handler's wait box as the handler builds a report behind
// it: "slow" builds until the file FILE exists, "instant" at once. Prints
// "built" when the build has returned.
//
//   wait-box-driver.exe slow FILE | instant

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "crashhandler/win32/PleaseWaitBox.h"

int wmain(int argc, wchar_t* argv[]) {
  const bool slow = argc == 3 && std::wcscmp(argv[1], L"slow") == 0;
  if (!slow && !(argc == 2 && std::wcscmp(argv[1], L"instant") == 0)) {
    std::fprintf(stderr, "usage: wait-box-driver.exe slow FILE | instant\n");
    return 2;
  }
  const std::wstring file = slow ? argv[2] : L"";
  const std::string report = tarnwell::BuildBehindWaitBox([&] {
    // The test makes the file once it has seen the box; a minute at most.
    for (int i = 0; slow && i < 1200 && ::GetFileAttributesW(file.c_str()) == INVALID_FILE_ATTRIBUTES; ++i) {
      ::Sleep(50);
    }
    return std::string("built");
  });
  std::printf("%s\n", report.c_str());
  return 0;
}
