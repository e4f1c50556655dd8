#pragma once

// What the program tells the handler process about one failure, and what the
// handler answers. Plain fixed-size data: the program may have to fill and
// send it from a signal handler, where nothing may allocate.

#include <cstddef>
#include <cstdint>

namespace tarnwell {

enum class FailureKind : std::uint8_t { Exception = 1, Signal = 2, Terminate = 3, Freeze = 4 };

// Where the program shows its dialogs, so the handler asks the user there
// too. NotChosen: the failure came before the program chose.
enum class BoxFrontEnd : std::uint8_t { NotChosen = 0, Desktop = 1, Terminal = 2, Unattended = 3 };

// The user's answer to the box. Close also stands for "no box was shown".
enum class UserChoice : std::uint8_t { Continue = 1, Restart = 2, Close = 3 };

inline constexpr std::uint32_t kCrashRequestMagic = 0x54524331;  // "TRC1"
inline constexpr std::size_t kMaxThrowFrames = 64;
inline constexpr std::size_t kRegisterCount = 23;  // x86-64 mcontext gregs

struct CrashRequest {
  std::uint32_t magic = kCrashRequestMagic;
  FailureKind kind = FailureKind::Exception;
  BoxFrontEnd frontEnd = BoxFrontEnd::NotChosen;  // stamped by HandlerLink::Ask
  std::int32_t threadId = 0;                      // the failing or frozen thread
  // Fatal signals: the signal, its si_code and fault address, and the
  // interrupted thread's registers as the kernel saved them.
  std::int32_t signal = 0;
  std::int32_t signalCode = 0;
  std::uint64_t faultAddress = 0;
  // Windows: the structured exception's code (the process ends with it) and
  // the exception's first parameter (for an access violation: read, write or execute).
  std::uint32_t exceptionCode = 0;
  std::uint64_t exceptionParameter = 0;
  bool hasRegisters = false;
  std::uint64_t registers[kRegisterCount] = {};
  // Exceptions: the return addresses captured when it was thrown, innermost first.
  std::uint32_t throwFrameCount = 0;
  std::uint64_t throwFrames[kMaxThrowFrames] = {};
  // The class and its ancestors, comma-separated, then the message; both
  // cut to fit and NUL-terminated.
  char classNames[1024] = {};
  char message[8192] = {};
};

// How far the handler has come with a request. It answers Received at once,
// BoxShown once the user can see the box, and Answered with the user's
// choice (or Close when no box was shown). Failed: it could not handle the
// request, and the program reports the failure itself.
enum class HandlerStage : std::uint8_t { Received = 1, BoxShown = 2, Answered = 3, Failed = 4 };

struct CrashReply {
  std::uint32_t magic = kCrashRequestMagic;
  HandlerStage stage = HandlerStage::Answered;
  UserChoice choice = UserChoice::Close;
};

// Copies text into a fixed field, cut to fit, always NUL-terminated.
// Async-signal-safe.
template <std::size_t N>
void CopyToField(char (&field)[N], const char* text) noexcept {
  std::size_t i = 0;
  for (; text != nullptr && text[i] != '\0' && i + 1 < N; ++i) field[i] = text[i];
  field[i] = '\0';
}

}  // namespace tarnwell
