/*
 * Catches fatal signals and std::terminate, asks the handler process to deal with them, and falls
 * back to the in-process report when no answer comes. The constructor sets up the signal stacks,
 * publishes the reporter in installed and then registers the handlers; the destructor puts the
 * previous state back. Both handlers fill a CrashRequest, pass it to Ask and finish in DieBy, so
 * neither returns. OnTerminate runs as ordinary code and may allocate, which OnFatalSignal must
 * not.
 */
#include "crash/FatalSignalGuard.h"

#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "crash/CrashReporter.h"
#include "crash/SignalSafeText.h"
#include "crash/ThreadId.h"
#include "crash/ThreadSignalStack.h"
#include "crash/ThrowStack.h"
#include "crash/common/ExceptionDescription.h"

namespace tarnwell {

namespace {

// The one process-wide pointer: a signal handler gets no context of its own.
std::atomic<CrashReporter*> installed{nullptr};

const char* SignalName(int signal) noexcept {
  switch (signal) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    default: return "signal";
  }
}

const char* SignalDescription(int signal) noexcept {
  switch (signal) {
    case SIGSEGV: return "Segmentation fault";
    case SIGBUS: return "Bus error";
    case SIGILL: return "Illegal instruction";
    case SIGFPE: return "Arithmetic exception";
    case SIGABRT: return "Aborted";
    default: return "Fatal signal";
  }
}

// Ends the process with the signal's own status.
[[noreturn]] void DieBy(int signal) noexcept {
  // The default action must be back before the signal is sent again, or OnFatalSignal would run
  // once more. A signal is blocked while its own handler runs, so it must also be unblocked to
  // take effect. _exit is the last resort: signal 11 would give status 139.
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  ::sigaction(signal, &standard, nullptr);
  sigset_t only;
  ::sigemptyset(&only);
  ::sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::syscall(SYS_tgkill, ::getpid(), ThreadId(), signal);
  ::_exit(128 + signal);
}

void OnFatalSignal(int signal, siginfo_t* info, void* context) {
  // The first failing thread reports; a second one waits for the end, and a
  // failure inside the report itself ends the process at once.
  static std::atomic<pid_t> reporting{0};
  pid_t expected = 0;
  // On failure the exchange puts the reporting thread's id into expected, which tells a nested
  // failure in this thread from one in another thread.
  if (!reporting.compare_exchange_strong(expected, ThreadId())) {
    if (expected == ThreadId()) DieBy(signal);
    for (;;) ::pause();
  }
  CrashReporter* reporter = installed.load();
  if (reporter != nullptr) {
    // Static: too large for a careful signal stack; only one thread gets here.
    static CrashRequest request;
    request = CrashRequest{};
    request.kind = FailureKind::Signal;
    request.threadId = ThreadId();
    request.signal = signal;
    request.signalCode = info != nullptr ? info->si_code : 0;
    request.faultAddress = info != nullptr ? reinterpret_cast<std::uint64_t>(info->si_addr) : 0;
#if defined(__x86_64__)
    if (context != nullptr) {
      const auto* uc = static_cast<const ucontext_t*>(context);
      // The copy takes the whole register array, so both sizes must agree.
      static_assert(sizeof uc->uc_mcontext.gregs == sizeof request.registers);
      std::memcpy(request.registers, uc->uc_mcontext.gregs, sizeof request.registers);
      request.hasRegisters = true;
    }
#else
    (void)context;
#endif
    SignalText message;
    message.Add(SignalDescription(signal));
    message.Add(" (");
    message.Add(SignalName(signal));
    message.Add(")");
    // A positive si_code means that the kernel raised the signal for a fault; one sent by kill or
    // tgkill carries no fault address.
    if (signal != SIGABRT && info != nullptr && info->si_code > 0) {
      message.Add(" at address ");
      message.AddHex(request.faultAddress);
    }
    CopyToField(request.classNames, SignalName(signal));
    CopyToField(request.message, message.Text());
    if (!reporter->Link().Ask(request)) reporter->Fallback().AppendForSignal(SignalName(signal), message.Text());
  }
  DieBy(signal);
}

[[noreturn]] void OnTerminate() noexcept {
  // Emptying installed first sends a failure inside this report straight to DieBy, because both
  // handlers then find null.
  CrashReporter* reporter = installed.exchange(nullptr);
  if (reporter != nullptr) {
    try {
      const std::exception_ptr failure = std::current_exception();
      const auto request = std::make_unique<CrashRequest>();
      request->kind = FailureKind::Terminate;
      request->threadId = ThreadId();
      std::string message = "std::terminate was called";
      std::string className = "std::terminate";
      std::vector<std::uint64_t> frames;
      if (failure) {
        const ExceptionDescription description = DescribeException(failure);
        std::string names;
        for (const std::string& name : description.classNames) names += (names.empty() ? "" : ",") + name;
        CopyToField(request->classNames, names.c_str());
        // DescribeException leaves at least one name, so front() is valid. A std::runtime_error
        // with the text "disk full" gives "std::terminate was called for an uncaught
        // std::runtime_error: disk full".
        className = description.classNames.front();
        message += " for an uncaught " + className + ": " + description.message;
        frames = ThrowStackOf(description.object);
        for (const std::uint64_t frame : frames) {
          // The request has room for kMaxThrowFrames; Save below still gets the whole list.
          if (request->throwFrameCount == kMaxThrowFrames) break;
          request->throwFrames[request->throwFrameCount++] = frame;
        }
      } else {
        CopyToField(request->classNames, className.c_str());
      }
      CopyToField(request->message, message.c_str());
      if (!reporter->Link().Ask(*request)) {
        reporter->Fallback().Save(className, message, false, frames);
      }
    } catch (...) {
      // Nothing left to try; abort below.
    }
  }
  DieBy(SIGABRT);
}

}  // namespace

FatalSignalGuard::FatalSignalGuard(CrashReporter& reporter)
    : alternateStack_(std::make_unique<std::byte[]>(kAlternateSignalStackSize)) {
  PrepareThreadSignalStacks();
  // An alternate stack belongs to the calling thread, so the guard must be created and destroyed
  // on the same thread.
  stack_t alternate{};
  alternate.ss_sp = alternateStack_.get();
  alternate.ss_size = kAlternateSignalStackSize;
  ::sigaltstack(&alternate, &previousStack_);
  installed.store(&reporter);
  struct sigaction action {};
  action.sa_sigaction = OnFatalSignal;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  ::sigemptyset(&action.sa_mask);
  // A signal may arrive as soon as its handler is registered, so the stack and installed have to
  // be ready before this.
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &action, &previous_[i]);
  previousTerminate_ = std::set_terminate(OnTerminate);
}

FatalSignalGuard::~FatalSignalGuard() {
  std::set_terminate(previousTerminate_);
  for (std::size_t i = 0; i < std::size(kSignals); ++i) ::sigaction(kSignals[i], &previous_[i], nullptr);
  // Cleared only after the handlers are restored, so a signal up to then still finds the reporter.
  // The old stack is put back before alternateStack_ frees its memory.
  installed.store(nullptr);
  ::sigaltstack(&previousStack_, nullptr);
}

}  // namespace tarnwell
