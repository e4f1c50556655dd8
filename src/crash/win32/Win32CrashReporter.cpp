/*
 * Turns faults, std::terminate, escaped exceptions and freezes into a CrashRequest, asks the crash
 * handler process about it, and falls back to the program's own report when no answer comes.
 * Faults arrive through system callbacks that find the reporter in installed, and are passed to a
 * thread created in advance while the faulting thread waits. Faults and std::terminate end the
 * process here, as does a freeze unless the user chooses to continue. An escaped exception instead
 * yields an exit code for the caller.
 */
#include "crash/win32/Win32CrashReporter.h"

#include <array>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "crash/common/CrashSettings.h"
#include "crash/common/ExceptionDescription.h"
#include "crash/common/FreezeWatch.h"
#include "crash/win32/CrashReport.h"
#include "crash/win32/FreezeWatchdog.h"
#include "crash/win32/ThrowStack.h"

namespace tarnwell {

namespace {

constexpr int kFailureExitCode = 1;
constexpr UINT kAbortExitCode = 3;  // what abort() ends with on Windows
constexpr SIZE_T kFaultThreadStack = 256 * 1024;
constexpr const wchar_t* kHandlerName = L"tarnwell-crashhandler.exe";

// The system calls the filters below with no context of ours: the one
// installed reporter is where they find it.
std::atomic<Win32CrashReporter*> installed{nullptr};

// If the system cannot give the path, the folder is empty and the handler's path becomes relative.
// HandlerPipe refuses a relative path, so the program then reports by itself.
std::filesystem::path ProgramFolder() {
  std::array<wchar_t, 32768> path{};
  const DWORD length = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
  return std::filesystem::path(std::wstring(path.data(), length)).parent_path();
}

const char* CodeName(DWORD code) noexcept {
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION: return "EXCEPTION_ACCESS_VIOLATION";
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "EXCEPTION_ILLEGAL_INSTRUCTION";
    case EXCEPTION_PRIV_INSTRUCTION: return "EXCEPTION_PRIV_INSTRUCTION";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "EXCEPTION_INT_DIVIDE_BY_ZERO";
    case EXCEPTION_INT_OVERFLOW: return "EXCEPTION_INT_OVERFLOW";
    case EXCEPTION_STACK_OVERFLOW: return "EXCEPTION_STACK_OVERFLOW";
    case EXCEPTION_IN_PAGE_ERROR: return "EXCEPTION_IN_PAGE_ERROR";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "EXCEPTION_ARRAY_BOUNDS_EXCEEDED";
    default: return "EXCEPTION";
  }
}

// Null means there is no fixed wording and Describe prints the bare code instead. Access
// violations are absent because Describe words them from their parameters.
const char* CodeDescription(DWORD code) noexcept {
  switch (code) {
    case EXCEPTION_ILLEGAL_INSTRUCTION: return "Illegal instruction";
    case EXCEPTION_PRIV_INSTRUCTION: return "Privileged instruction";
    case EXCEPTION_INT_DIVIDE_BY_ZERO: return "Integer division by zero";
    case EXCEPTION_INT_OVERFLOW: return "Integer overflow";
    case EXCEPTION_STACK_OVERFLOW: return "Stack overflow";
    case EXCEPTION_IN_PAGE_ERROR: return "Page not readable";
    case EXCEPTION_ARRAY_BOUNDS_EXCEEDED: return "Array bounds exceeded";
    default: return nullptr;
  }
}

// Faults that no code of the program handles: when one strikes in the
// program's own code it is reported at once, before anything else can run
// on a broken state. Elsewhere (a system library may expect and handle its
// own) only when it reaches the top unhandled.
bool IsFault(DWORD code) noexcept {
  // Integer overflow and array bounds have names above but are left out here, so they are reported
  // when they reach OnUnhandled and not at first chance.
  switch (code) {
    case EXCEPTION_ACCESS_VIOLATION:
    case EXCEPTION_ILLEGAL_INSTRUCTION:
    case EXCEPTION_PRIV_INSTRUCTION:
    case EXCEPTION_INT_DIVIDE_BY_ZERO:
    case EXCEPTION_STACK_OVERFLOW:
    case EXCEPTION_IN_PAGE_ERROR: return true;
    default: return false;
  }
}

void Describe(const EXCEPTION_RECORD& record, CrashRequest& request) noexcept {
  const auto at = reinterpret_cast<unsigned long long>(record.ExceptionAddress);
  std::array<char, 160> message{};
  if (record.ExceptionCode == EXCEPTION_ACCESS_VIOLATION && record.NumberParameters >= 2) {
    // The first parameter of an access violation is 0 for a read, 1 for a write and 8 for an
    // execution; the second is the address it touched. A null read by code at 0x401000 gives
    // "Access violation at address 0x401000, reading address 0x0".
    const ULONG_PTR how = record.ExceptionInformation[0];
    const char* verb = how == 0 ? "reading" : how == 8 ? "executing" : "writing";
    std::snprintf(message.data(), message.size(), "Access violation at address 0x%llx, %s address 0x%llx", at, verb,
                  static_cast<unsigned long long>(record.ExceptionInformation[1]));
  } else if (const char* what = CodeDescription(record.ExceptionCode)) {
    std::snprintf(message.data(), message.size(), "%s at address 0x%llx", what, at);
  } else {
    std::snprintf(message.data(), message.size(), "Exception 0x%08lx at address 0x%llx", record.ExceptionCode, at);
  }
  CopyToField(request.classNames, CodeName(record.ExceptionCode));
  CopyToField(request.message, message.data());
  request.exceptionCode = record.ExceptionCode;
  if (record.NumberParameters >= 1) request.exceptionParameter = record.ExceptionInformation[0];
  // A division by zero carries no parameters, so its fault address is that of the instruction
  // itself.
  request.faultAddress = record.NumberParameters >= 2 ? record.ExceptionInformation[1] : at;
}

// The registers in the order the request keeps them (x86-64 mcontext).
void CopyRegisters(const CONTEXT& c, CrashRequest& request) noexcept {
  // The position is the meaning: R8 is entry 0, Rsp entry 15, Rip entry 16 and EFlags entry 17.
  // Reordering this list would mislabel registers for whoever reads the request.
  const DWORD64 values[] = {c.R8,  c.R9,  c.R10, c.R11, c.R12, c.R13, c.R14, c.R15, c.Rdi,
                            c.Rsi, c.Rbp, c.Rbx, c.Rdx, c.Rax, c.Rcx, c.Rsp, c.Rip, c.EFlags};
  for (std::size_t i = 0; i < std::size(values); ++i) request.registers[i] = values[i];
  request.hasRegisters = true;
}

LONG CALLBACK OnFirstChance(EXCEPTION_POINTERS* pointers) {
  Win32CrashReporter* reporter = installed.load();
  const EXCEPTION_RECORD& record = *pointers->ExceptionRecord;
  if (reporter == nullptr || !IsFault(record.ExceptionCode)) return EXCEPTION_CONTINUE_SEARCH;
  // A stack overflow is reported wherever it strikes, since the call that uses up the last of the
  // stack may well be inside a system library.
  if (record.ExceptionCode != EXCEPTION_STACK_OVERFLOW && !reporter->InOwnCode(record.ExceptionAddress))
    return EXCEPTION_CONTINUE_SEARCH;
  // Does not return: ReportFault ends the process, so no value follows.
  reporter->ReportFault(*pointers);
}

LONG WINAPI OnUnhandled(EXCEPTION_POINTERS* pointers) {
  Win32CrashReporter* reporter = installed.load();
  // No check of code or module here: whatever reaches the top unhandled is reported.
  if (reporter == nullptr) return EXCEPTION_CONTINUE_SEARCH;
  reporter->ReportFault(*pointers);
}

[[noreturn]] void OnTerminate() noexcept {
  // ReportTerminate ends the process itself. The lines below it serve the case where no reporter
  // is installed.
  if (Win32CrashReporter* reporter = installed.load()) reporter->ReportTerminate();
  ::TerminateProcess(::GetCurrentProcess(), kAbortExitCode);
  for (;;) ::Sleep(INFINITE);
}

std::string JoinClassNames(const std::vector<std::string>& names) {
  std::string joined;
  // The names "A" and "B" become "A,B"; an empty list gives an empty string.
  for (const std::string& name : names) joined += (joined.empty() ? "" : ",") + name;
  return joined;
}

void CopyFrames(const std::vector<std::uint64_t>& frames, CrashRequest& request) {
  for (const std::uint64_t frame : frames) {
    // Frames come innermost first, so a stack that is too long loses its outermost callers and
    // keeps the place of the throw.
    if (request.throwFrameCount == kMaxThrowFrames) break;
    request.throwFrames[request.throwFrameCount++] = frame;
  }
}

}  // namespace

// The first event resets itself and wakes the fault thread once. The second stays set, so it
// releases the thread that faulted first as well as others that faulted meanwhile and wait for the
// end.
Win32CrashReporter::Win32CrashReporter()
    : handler_(ProgramFolder() / kHandlerName, HandlerTimeLimitsFromEnvironment()),
      faultRaised_(::CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      faultReported_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
  // The module handle is the address where the program's image is mapped, so its headers can be
  // read in place to learn how far it extends. InOwnCode relies on this range.
  const auto* image = reinterpret_cast<const unsigned char*>(::GetModuleHandleW(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(image);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(image + dos->e_lfanew);
  imageStart_ = image;
  imageEnd_ = image + nt->OptionalHeader.SizeOfImage;
  // Room for the reporting thread's work when this thread's stack overflows.
  ULONG guarantee = 64 * 1024;
  ::SetThreadStackGuarantee(&guarantee);
  // Created now because a failing process may no longer be able to start a thread, and an
  // overflowed stack has little room for reporting. The flag makes the size a reservation, not
  // memory committed at once.
  faultThread_.reset(
      ::CreateThread(nullptr, kFaultThreadStack, FaultThread, this, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  // Set before the callbacks are installed, so that they find the reporter from their first call
  // on.
  installed.store(this);
  vectoredHandler_ = ::AddVectoredExceptionHandler(1, OnFirstChance);
  previousFilter_ = ::SetUnhandledExceptionFilter(OnUnhandled);
  previousTerminate_ = std::set_terminate(OnTerminate);
}

Win32CrashReporter::~Win32CrashReporter() {
  // The callbacks are taken out before installed is cleared, and the fault thread is ended last.
  std::set_terminate(previousTerminate_);
  ::SetUnhandledExceptionFilter(previousFilter_);
  if (vectoredHandler_ != nullptr) ::RemoveVectoredExceptionHandler(vectoredHandler_);
  installed.store(nullptr);
  if (faultThread_) {
    // A null fault tells the woken thread to finish without asking. Without this wake-up the wait
    // below would never end.
    fault_ = nullptr;
    ::SetEvent(faultRaised_.get());
    ::WaitForSingleObject(faultThread_.get(), INFINITE);
  }
}

bool Win32CrashReporter::InOwnCode(const void* address) const noexcept {
  const auto* at = static_cast<const unsigned char*>(address);
  return at >= imageStart_ && at < imageEnd_;
}

DWORD WINAPI Win32CrashReporter::FaultThread(void* reporter) {
  auto* self = static_cast<Win32CrashReporter*>(reporter);
  ::WaitForSingleObject(self->faultRaised_.get(), INFINITE);
  // Runs once per reporter: the process ends after the first fault, so the thread does not go back
  // to waiting.
  if (self->fault_ != nullptr) self->AskForFault();
  ::SetEvent(self->faultReported_.get());
  return 0;
}

void Win32CrashReporter::AskForFault() noexcept {
  // Uses a request the reporter already holds, because the faulting thread may have stopped inside
  // the heap, where an allocation here could hang.
  CrashRequest& request = *faultRequest_;
  request.kind = FailureKind::Signal;
  // The thread that faulted, not the one running this.
  request.threadId = static_cast<std::int32_t>(faultThreadId_);
  Describe(*fault_->ExceptionRecord, request);
  if (fault_->ContextRecord != nullptr) CopyRegisters(*fault_->ContextRecord, request);
  // Any answer will do, since the process ends whatever the user chose.
  if (handler_.Ask(request)) return;
  ReportByItself(request.classNames, request.message, {});
}

void Win32CrashReporter::ReportFault(const EXCEPTION_POINTERS& fault) noexcept {
  const DWORD self = ::GetCurrentThreadId();
  // This thread reports already (or asks about another failure): the link
  // is its own, and waiting for it would never end.
  const bool reportingThread = (faultThread_ && self == ::GetThreadId(faultThread_.get())) || handler_.IsAsking(self);
  // Say threads 100 and 200 fault together and 100 gets in first. For 200 the exchange fails and
  // leaves 100 in expected, which is not its own id, so it waits. If 100 faults again while
  // reporting on its own stack, expected equals its id and it goes straight to the end.
  DWORD expected = 0;
  // Only the first fault is reported; a second thread that faults meanwhile
  // waits for the end, and a fault while reporting ends at once.
  if (!reportingThread && reporting_.compare_exchange_strong(expected, self)) {
    // Both fields are written before the event is set, which is what lets the fault thread read
    // them. The fault stays valid meanwhile because this thread does not leave the function.
    fault_ = &fault;
    faultThreadId_ = self;
    if (faultThread_) {
      ::SetEvent(faultRaised_.get());
      ::WaitForSingleObject(faultReported_.get(), INFINITE);
    } else {
      AskForFault();  // no thread of our own: from here, as far as the stack goes
    }
  } else if (!reportingThread && expected != self) {
    ::WaitForSingleObject(faultReported_.get(), INFINITE);
  }
  ::TerminateProcess(::GetCurrentProcess(), fault.ExceptionRecord->ExceptionCode);
  for (;;) ::Sleep(INFINITE);
}

void Win32CrashReporter::ReportTerminate() noexcept {
  try {
    // Null when std::terminate was called with no exception being handled; the request then
    // carries "std::terminate" as its class. Otherwise holding the pointer keeps the exception and
    // its recorded stack alive until the report is done.
    const std::exception_ptr failure = std::current_exception();
    const auto request = std::make_unique<CrashRequest>();
    request->kind = FailureKind::Terminate;
    request->threadId = static_cast<std::int32_t>(::GetCurrentThreadId());
    std::string message = "std::terminate was called";
    std::string className = "std::terminate";
    const void* thrown = nullptr;
    if (failure) {
      const ExceptionDescription description = DescribeException(failure);
      CopyToField(request->classNames, JoinClassNames(description.classNames).c_str());
      className = description.classNames.front();
      // An Exception with the message "disk full" reads "std::terminate was called for an uncaught
      // Exception: disk full".
      message += " for an uncaught " + className + ": " + description.message;
      thrown = description.object;
      CopyFrames(ThrowAddressesOf(thrown), *request);
    } else {
      CopyToField(request->classNames, className.c_str());
    }
    CopyToField(request->message, message.c_str());
    // With no exception, thrown is still null and ThrowStackOf returns an empty stack.
    if (!handler_.Ask(*request)) ReportByItself(className, message, ThrowStackOf(thrown));
  } catch (...) {
    // Nothing left to try; the process ends below.
  }
  ::TerminateProcess(::GetCurrentProcess(), kAbortExitCode);
  for (;;) ::Sleep(INFINITE);
}

// Must be called on the GUI thread, whose id it keeps. Null means that the check is switched off
// or the watch could not be made, and the program goes on without it.
std::unique_ptr<FreezeWatchdog> Win32CrashReporter::WatchGuiThread() noexcept {
  if (!crashsettings::CheckFreeze) return nullptr;
  guiThread_ = ::GetCurrentThreadId();
  try {
    // The watch's calls use this reporter, so the returned object must be destroyed before it.
    return std::make_unique<FreezeWatchdog>(
        FreezeTimeoutFromEnvironment(), [this] { return ReportFreeze(); }, [this] { return handler_.Busy(); });
  } catch (...) {
    // The program still runs, unwatched.
    return nullptr;
  }
}

bool Win32CrashReporter::ReportFreeze() noexcept {
  failureReported_.store(true);
  try {
    const auto request = std::make_unique<CrashRequest>();
    request->kind = FailureKind::Freeze;
    // This runs on the watch's thread, so the stuck thread's id comes from WatchGuiThread.
    request->threadId = static_cast<std::int32_t>(guiThread_);
    const std::optional<UserChoice> choice = handler_.Ask(*request);
    // Returning is possible for this one answer. A missing answer brings the program's own report
    // first, and then, as with the other choices, the process ends.
    if (choice == UserChoice::Continue) return true;
    if (!choice) ReportFreezeByItself();
  } catch (...) {
    // Out of memory: nothing more to tell.
  }
  // The GUI thread is stuck: nothing can be unwound, so end at once.
  ::TerminateProcess(::GetCurrentProcess(), static_cast<UINT>(kFailureExitCode));
  for (;;) ::Sleep(INFINITE);
}

// Unlike the other reports this one returns, so the caller can still shut down in order with the
// exit code.
int Win32CrashReporter::ReportUnhandledException(const std::exception_ptr& failure) noexcept {
  try {
    const ExceptionDescription description = DescribeException(failure);
    const auto request = std::make_unique<CrashRequest>();
    request->kind = FailureKind::Exception;
    request->threadId = static_cast<std::int32_t>(::GetCurrentThreadId());
    CopyToField(request->classNames, JoinClassNames(description.classNames).c_str());
    CopyToField(request->message, description.message.c_str());
    // The stack is found by the object's address, and failure keeps that object alive throughout.
    CopyFrames(ThrowAddressesOf(description.object), *request);
    if (handler_.Ask(*request)) return kFailureExitCode;
  } catch (...) {
    // Out of memory on the way: report by ourselves below.
  }
  // Reached both when the handler gave no answer and when building the request failed.
  return ReportUnhandledFailure(failure);
}

}  // namespace tarnwell
