// Stands in for a crash handler that hangs: takes the handles the program
// gives it like the real one, never reads or answers a request, and ends
// only when the program has ended.
//
//   silent-handler.exe PROGRAM_HANDLE REQUEST_HANDLE REPLY_HANDLE

#include <windows.h>

#include <cstdint>
#include <cwchar>

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 4) return 2;
  const auto program = reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(argv[1], nullptr, 10)));
  ::WaitForSingleObject(program, INFINITE);
  return 0;
}
