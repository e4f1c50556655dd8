// Stands in for a crash handler that hangs: takes the handles the program
// gives it like the real one and waits for the program to end. Built twice:
// silent-handler.exe never reads a request; hanging-handler.exe reads one,
// answers that it has received it and then says nothing more. One that
// outlives the program (it should have been ended when the program gave up
// on it) leaves the file outlived-the-program beside itself.
//
//   silent-handler.exe PROGRAM_HANDLE REQUEST_HANDLE REPLY_HANDLE PROGRAM_COMMAND_LINE

#include <windows.h>

#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <string>

#include "crash/common/CrashRequest.h"

namespace {

HANDLE HandleArgument(const wchar_t* text) {
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(std::wcstoull(text, nullptr, 10)));
}

[[maybe_unused]] bool TakeRequest(HANDLE requests, HANDLE replies) {
  tarnwell::CrashRequest request;
  auto* bytes = reinterpret_cast<char*>(&request);
  DWORD left = sizeof request;
  while (left > 0) {
    DWORD got = 0;
    if (!::ReadFile(requests, bytes, left, &got, nullptr) || got == 0) return false;
    bytes += got;
    left -= got;
  }
  tarnwell::CrashReply received;
  received.stage = tarnwell::HandlerStage::Received;
  DWORD written = 0;
  return ::WriteFile(replies, &received, sizeof received, &written, nullptr) && written == sizeof received;
}

std::filesystem::path OwnFolder() {
  std::wstring path(32768, L'\0');
  path.resize(::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
  return std::filesystem::path(path).parent_path();
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc < 4) return 2;
  const HANDLE program = HandleArgument(argv[1]);
#ifdef TARNWELL_ANSWER_RECEIVED
  if (!TakeRequest(HandleArgument(argv[2]), HandleArgument(argv[3]))) return 2;
#endif
  ::WaitForSingleObject(program, INFINITE);
  std::ofstream(OwnFolder() / "outlived-the-program") << "still running when the program ended\n";
  return 0;
}
