#include "crash/win32/HandlerPipe.h"

#include "crash/common/HandlerArguments.h"

#include <string>
#include <utility>
#include <vector>

namespace tarnwell {

namespace {

// A handler that is not running this long after the program's start is not
// waited for any longer.
constexpr DWORD kStartWithinMs = 10000;
constexpr DWORD kPollMs = 20;

UniqueHandle Inheritable(HANDLE handle, DWORD access) {
  HANDLE copy = nullptr;
  if (!::DuplicateHandle(::GetCurrentProcess(), handle, ::GetCurrentProcess(), &copy, access, TRUE, 0)) return {};
  return UniqueHandle(copy);
}

}  // namespace

HandlerPipe::HandlerPipe(std::filesystem::path handler, HandlerTimeLimits limits)
    : path_(std::move(handler)), limits_(limits) {
  starting_.reset(::CreateThread(nullptr, 0, StartThread, this, 0, nullptr));
  if (!starting_) Start();
}

DWORD WINAPI HandlerPipe::StartThread(void* pipe) {
  static_cast<HandlerPipe*>(pipe)->Start();
  return 0;
}

void HandlerPipe::Start() noexcept try {
  const std::filesystem::path& handler = path_;
  // A relative path would start whatever the current folder holds.
  if (!handler.is_absolute() || ::GetFileAttributesW(handler.c_str()) == INVALID_FILE_ATTRIBUTES) return;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE requestRead = nullptr;
  HANDLE requestWrite = nullptr;
  HANDLE replyRead = nullptr;
  HANDLE replyWrite = nullptr;
  // Room for a whole request, so that sending never waits for the handler.
  if (!::CreatePipe(&requestRead, &requestWrite, &inherit, 2 * sizeof(CrashRequest))) return;
  UniqueHandle theirRead(requestRead);
  UniqueHandle ourWrite(requestWrite);
  if (!::CreatePipe(&replyRead, &replyWrite, &inherit, 0)) return;
  UniqueHandle ourRead(replyRead);
  UniqueHandle theirWrite(replyWrite);
  // Our ends stay here; the handler gets its two ends and this process,
  // and nothing else even if other threads create inheritable handles.
  ::SetHandleInformation(ourWrite.get(), HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(ourRead.get(), HANDLE_FLAG_INHERIT, 0);
  UniqueHandle self = Inheritable(::GetCurrentProcess(),
                                  PROCESS_QUERY_INFORMATION | PROCESS_VM_READ | PROCESS_SUSPEND_RESUME | SYNCHRONIZE);
  if (!self) return;

  SIZE_T size = 0;
  ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  std::vector<unsigned char> storage(size);
  auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
  if (!::InitializeProcThreadAttributeList(attributes, 1, 0, &size)) return;
  HANDLE handed[] = {theirRead.get(), theirWrite.get(), self.get()};
  const bool listed = ::UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handed,
                                                  sizeof handed, nullptr, nullptr) != 0;
  // The program's own command line goes along, for a restart.
  std::wstring commandLine =
      HandlerCommandLine(handler.wstring(), self.get(), theirRead.get(), theirWrite.get(), ::GetCommandLineW());
  STARTUPINFOEXW startup{};
  startup.StartupInfo.cb = sizeof startup;
  PROCESS_INFORMATION started{};
  const BOOL created = listed && ::CreateProcessW(handler.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                                                  EXTENDED_STARTUPINFO_PRESENT | CREATE_NO_WINDOW, nullptr, nullptr,
                                                  &startup.StartupInfo, &started);
  ::DeleteProcThreadAttributeList(attributes);
  if (!created) return;
  ::CloseHandle(started.hThread);
  handler_.reset(started.hProcess);
  toHandler_ = std::move(ourWrite);
  fromHandler_ = std::move(ourRead);
} catch (...) {
  // Out of memory at the start: no handler, the program reports by itself.
}

HandlerPipe::~HandlerPipe() {
  if (starting_) ::WaitForSingleObject(starting_.get(), INFINITE);
  // Closing our ends tells the handler the program is done; it then ends.
  toHandler_.reset();
  fromHandler_.reset();
}

bool HandlerPipe::Write(const void* data, DWORD size) noexcept {
  const auto* bytes = static_cast<const char*>(data);
  while (size > 0) {
    DWORD written = 0;
    if (!::WriteFile(toHandler_.get(), bytes, size, &written, nullptr) || written == 0) return false;
    bytes += written;
    size -= written;
  }
  return true;
}

// Anonymous pipes have no timed read: wait until the bytes are there, the
// handler has ended, or the time is up.
bool HandlerPipe::Read(void* data, DWORD size, DWORD withinMs) noexcept {
  const ULONGLONG start = ::GetTickCount64();
  for (;;) {
    DWORD available = 0;
    if (!::PeekNamedPipe(fromHandler_.get(), nullptr, 0, nullptr, &available, nullptr)) return false;
    if (available >= size) break;
    if (::WaitForSingleObject(handler_.get(), kPollMs) == WAIT_OBJECT_0) {
      // Ended: what it wrote before may still be waiting in the pipe.
      if (!::PeekNamedPipe(fromHandler_.get(), nullptr, 0, nullptr, &available, nullptr) || available < size)
        return false;
      break;
    }
    if (withinMs != INFINITE && ::GetTickCount64() - start > withinMs) return false;
  }
  DWORD got = 0;
  return ::ReadFile(fromHandler_.get(), data, size, &got, nullptr) && got == size;
}

std::optional<UserChoice> HandlerPipe::AwaitChoice() noexcept {
  DWORD withinMs = static_cast<DWORD>(limits_.received.count());
  for (;;) {
    CrashReply reply;
    if (!Read(&reply, sizeof reply, withinMs) || reply.magic != kCrashRequestMagic) break;
    switch (reply.stage) {
      case HandlerStage::Received: withinMs = static_cast<DWORD>(limits_.boxShown.count()); continue;
      case HandlerStage::BoxShown: withinMs = INFINITE; continue;
      case HandlerStage::Answered: return reply.choice;
      case HandlerStage::Failed: return std::nullopt;
    }
    break;
  }
  // Late, ended or out of step: a handler that lost the thread of the
  // conversation is not asked again, and must not show a box after the
  // program's own.
  lost_.store(true);
  ::TerminateProcess(handler_.get(), 1);
  return std::nullopt;
}

std::optional<UserChoice> HandlerPipe::Ask(const CrashRequest& request) noexcept {
  if (starting_ && ::WaitForSingleObject(starting_.get(), kStartWithinMs) != WAIT_OBJECT_0) return std::nullopt;
  if (!handler_ || lost_.load()) return std::nullopt;
  const DWORD self = ::GetCurrentThreadId();
  for (;;) {
    DWORD expected = 0;
    if (asking_.compare_exchange_strong(expected, self)) break;
    if (expected == self) return std::nullopt;
    ::Sleep(kPollMs);
  }
  std::optional<UserChoice> choice;
  // The box comes from another process, which may otherwise not come to the front.
  ::AllowSetForegroundWindow(::GetProcessId(handler_.get()));
  if (Write(&request, sizeof request)) {
    choice = AwaitChoice();
  } else {
    lost_.store(true);
  }
  asking_.store(0);
  return choice;
}

}  // namespace tarnwell
