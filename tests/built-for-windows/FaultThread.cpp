// What the fault cases drive under wine, from outside the program as a
// signal would come: lists the threads of the running program, starts one
// more in it that faults at once, and waits for the program to end, then
// prints its exit code. The faults:
//   null       runs at address 0: an access violation
//   illegal    ud2: an illegal instruction
//   divide     div by zero
//   overflow   grows its stack without end: a stack overflow
//   at:OFFSET  runs the program's own code at that offset (hexadecimal) from
//              the start of its executable, e.g. std::terminate
//
//   fault-thread.exe PROGRAM_FILE_NAME [FAULT]
// Prints "thread ID" for each thread, "started ID" for the new one, then
// "exit 0xCODE".

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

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

// The fault's code, written into the program; empty for "null".
bool FaultCode(const wchar_t* fault, std::vector<unsigned char>& code) {
  if (std::wcscmp(fault, L"null") == 0) {
    code.clear();
  } else if (std::wcscmp(fault, L"illegal") == 0) {
    code = {0x0f, 0x0b};  // ud2
  } else if (std::wcscmp(fault, L"divide") == 0) {
    code = {0x31, 0xc9, 0xf7, 0xf1};  // xor ecx, ecx; div ecx
  } else if (std::wcscmp(fault, L"overflow") == 0) {
    // sub rsp, 0x1000; mov [rsp], rax; jmp back to the sub
    code = {0x48, 0x81, 0xec, 0x00, 0x10, 0x00, 0x00, 0x48, 0x89, 0x04, 0x24, 0xeb, 0xf3};
  } else {
    return false;
  }
  return true;
}

// Where the program's executable lies in its memory.
void* ProgramBase(DWORD process) {
  const tarnwell::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process));
  MODULEENTRY32W entry{};
  entry.dwSize = sizeof entry;
  return ::Module32FirstW(snapshot.get(), &entry) ? entry.modBaseAddr : nullptr;
}

}  // namespace

int wmain(int argc, wchar_t* argv[]) {
  std::vector<unsigned char> fault;
  if (argc < 2 || argc > 3 ||
      (!FaultCode(argc == 3 ? argv[2] : L"null", fault) && std::wcsncmp(argv[2], L"at:", 3) != 0)) {
    std::fprintf(stderr, "usage: fault-thread.exe PROGRAM_FILE_NAME [null|illegal|divide|overflow|at:OFFSET]\n");
    return 2;
  }
  // at:OFFSET: a start in the program's own code.
  unsigned long long ownCode = 0;
  if (argc == 3 && std::wcsncmp(argv[2], L"at:", 3) == 0) {
    ownCode = std::wcstoull(argv[2] + 3, nullptr, 16);
    fault.clear();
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
  void* start = nullptr;
  if (ownCode != 0) {
    start = static_cast<unsigned char*>(ProgramBase(id)) + ownCode;
  } else if (!fault.empty()) {
    start = ::VirtualAllocEx(process.get(), nullptr, fault.size(), MEM_COMMIT | MEM_RESERVE, PAGE_EXECUTE_READWRITE);
    if (start == nullptr || !::WriteProcessMemory(process.get(), start, fault.data(), fault.size(), nullptr)) {
      std::fprintf(stderr, "the fault could not be written: %lu\n", ::GetLastError());
      return 1;
    }
  }
  PrintThreads(id);
  std::fflush(stdout);
  DWORD started = 0;
  const tarnwell::UniqueHandle thread(::CreateRemoteThread(
      process.get(), nullptr, 0, reinterpret_cast<LPTHREAD_START_ROUTINE>(start), nullptr, 0, &started));
  if (!thread) {
    std::fprintf(stderr, "no thread started: %lu\n", ::GetLastError());
    return 1;
  }
  std::printf("started %lu\n", started);
  std::fflush(stdout);
  ::WaitForSingleObject(process.get(), INFINITE);
  DWORD code = 0;
  ::GetExitCodeProcess(process.get(), &code);
  std::printf("exit 0x%08lx\n", code);
  return 0;
}
