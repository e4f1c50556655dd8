// What the fault cases drive under wine, from outside the program as a
// signal would come: lists the threads of the running program, starts one
// more in it at address 0, which faults at once, and waits for the program to
// end, then prints its exit code.
//
//   fault-thread.exe PROGRAM_FILE_NAME
// Prints "thread ID" for each thread, then "exit 0xCODE".

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cwchar>

#include "platform/win32/Win32Handles.h"

namespace {

DWORD FindProcess(const wchar_t* name) {
  const tarnwell::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (::_wcsicmp(entry.szExeFile, name) == 0) return entry.th32ProcessID;
  }
  return 0;
}

void PrintThreads(DWORD process) {
  const tarnwell::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = ::Thread32First(snapshot.get(), &entry); more; more = ::Thread32Next(snapshot.get(), &entry)) {
    if (entry.th32OwnerProcessID == process) std::printf("thread %lu\n", entry.th32ThreadID);
  }
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: fault-thread.exe PROGRAM_FILE_NAME\n");
    return 2;
  }
  const DWORD id = FindProcess(argv[1]);
  const tarnwell::UniqueHandle process(id == 0 ? nullptr
                                               : ::OpenProcess(PROCESS_CREATE_THREAD | PROCESS_QUERY_INFORMATION |
                                                                   PROCESS_VM_OPERATION | PROCESS_VM_WRITE |
                                                                   PROCESS_VM_READ | SYNCHRONIZE,
                                                               FALSE, id));
  if (!process) {
    std::fprintf(stderr, "no process %ls\n", argv[1]);
    return 1;
  }
  PrintThreads(id);
  std::fflush(stdout);
  const tarnwell::UniqueHandle thread(::CreateRemoteThread(process.get(), nullptr, 0, nullptr, nullptr, 0, nullptr));
  if (!thread) {
    std::fprintf(stderr, "no thread started: %lu\n", ::GetLastError());
    return 1;
  }
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  std::printf("exit 0x%08lx\n", code);
  return 0;
}
