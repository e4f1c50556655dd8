// The crash handler process on Windows: started by the program at start-up
// with three inherited handles (the program itself, the end of the pipe it
// reads requests from, the end it answers on), it handles each failure the
// program asks about and ends when the program closes its end.
//
//   tarnwell-crashhandler.exe PROGRAM_HANDLE REQUEST_HANDLE REPLY_HANDLE

#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <optional>
#include <string>

#include "crash/common/BugReportLocation.h"
#include "crash/common/CrashRequest.h"
#include "crashhandler/win32/RequestHandler.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32RegistryView.h"

namespace {

std::optional<HANDLE> HandleArgument(const wchar_t* text) {
  wchar_t* end = nullptr;
  const unsigned long long value = std::wcstoull(text, &end, 10);
  if (end == text || *end != L'\0' || value == 0) return std::nullopt;
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

DWORD ParentProcessId() {
  const tarnwell::UniqueHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
  if (snapshot.get() == INVALID_HANDLE_VALUE) return 0;
  PROCESSENTRY32W entry{};
  entry.dwSize = sizeof entry;
  const DWORD self = ::GetCurrentProcessId();
  for (BOOL more = ::Process32FirstW(snapshot.get(), &entry); more; more = ::Process32NextW(snapshot.get(), &entry)) {
    if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
  }
  return 0;
}

bool ReadWhole(HANDLE pipe, void* data, DWORD size) {
  auto* bytes = static_cast<char*>(data);
  while (size > 0) {
    DWORD got = 0;
    if (!::ReadFile(pipe, bytes, size, &got, nullptr) || got == 0) return false;
    bytes += got;
    size -= got;
  }
  return true;
}

bool WriteWhole(HANDLE pipe, const void* data, DWORD size) {
  DWORD written = 0;
  return ::WriteFile(pipe, data, size, &written, nullptr) && written == size;
}

bool Tell(HANDLE pipe, tarnwell::HandlerStage stage, tarnwell::UserChoice choice = tarnwell::UserChoice::Close) {
  tarnwell::CrashReply reply;
  reply.stage = stage;
  reply.choice = choice;
  return WriteWhole(pipe, &reply, sizeof reply);
}

std::filesystem::path ImagePath(HANDLE process) {
  std::wstring path(32768, L'\0');
  DWORD length = static_cast<DWORD>(path.size());
  if (!::QueryFullProcessImageNameW(process, 0, path.data(), &length)) return {};
  path.resize(length);
  return path;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE /*instance*/, HINSTANCE /*previous*/, PWSTR /*commandLine*/, int /*show*/) {
  int count = 0;
  LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
  if (arguments == nullptr) return 2;
  std::optional<HANDLE> program;
  std::optional<HANDLE> requests;
  std::optional<HANDLE> replies;
  if (count == 4) {
    program = HandleArgument(arguments[1]);
    requests = HandleArgument(arguments[2]);
    replies = HandleArgument(arguments[3]);
  }
  ::LocalFree(arguments);
  // Only the program that started us, through the pipes it handed us: a
  // handle of some other process, or ends that are no pipes, are refused.
  if (!program || !requests || !replies || ::GetProcessId(*program) == 0 ||
      ::GetProcessId(*program) != ParentProcessId() || ::GetFileType(*requests) != FILE_TYPE_PIPE ||
      ::GetFileType(*replies) != FILE_TYPE_PIPE) {
    return 2;
  }
  const tarnwell::UniqueHandle programHandle(*program);
  const tarnwell::UniqueHandle requestPipe(*requests);
  const tarnwell::UniqueHandle replyPipe(*replies);
  // Nothing the handler starts later may hold them.
  for (HANDLE handle : {*program, *requests, *replies}) ::SetHandleInformation(handle, HANDLE_FLAG_INHERIT, 0);

  const std::filesystem::path programPath = ImagePath(*program);
  const tarnwell::Win32RegistryView registry;
  tarnwell::RequestHandler handler(*program, programPath, tarnwell::BugReportFolders(programPath, registry));

  for (;;) {
    tarnwell::CrashRequest request;
    if (!ReadWhole(*requests, &request, sizeof request)) break;  // the program has ended
    if (request.magic != tarnwell::kCrashRequestMagic) break;    // out of step: no further word is trusted
    request.classNames[sizeof request.classNames - 1] = '\0';
    request.message[sizeof request.message - 1] = '\0';
    if (!Tell(*replies, tarnwell::HandlerStage::Received)) break;
    tarnwell::HandlerStage stage = tarnwell::HandlerStage::Answered;
    tarnwell::UserChoice choice = tarnwell::UserChoice::Close;
    try {
      // A program that has gone meanwhile is seen at the next read.
      choice = handler.Handle(request, [&] { Tell(*replies, tarnwell::HandlerStage::BoxShown); });
    } catch (...) {
      // Out of memory, say: the program then reports the failure itself.
      stage = tarnwell::HandlerStage::Failed;
    }
    if (!Tell(*replies, stage, choice)) break;
  }
  return EXIT_SUCCESS;
}
