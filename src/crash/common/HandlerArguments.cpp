#include "crash/common/HandlerArguments.h"

#include <cstdint>

namespace tarnwell {

namespace {

// Longer command lines are refused by CreateProcess.
constexpr std::size_t kLongestCommandLine = 32767;

std::wstring Decimal(HANDLE handle) {
  return std::to_wstring(static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(handle)));
}

// A decimal handle, not zero, then one space or the end; advances text past them.
std::optional<HANDLE> TakeHandle(std::wstring_view& text) {
  std::size_t digits = 0;
  unsigned long long value = 0;
  while (digits < text.size() && text[digits] >= L'0' && text[digits] <= L'9' && digits < 19) {
    value = value * 10 + static_cast<unsigned long long>(text[digits] - L'0');
    ++digits;
  }
  if (digits == 0 || value == 0 || (digits < text.size() && text[digits] != L' ')) return std::nullopt;
  text.remove_prefix(digits < text.size() ? digits + 1 : digits);
  return reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(value));
}

}  // namespace

std::wstring HandlerCommandLine(const std::wstring& handler, HANDLE program, HANDLE requests, HANDLE replies,
                                std::wstring_view programCommandLine) {
  std::wstring line = L"\"" + handler + L"\" " + Decimal(program) + L" " + Decimal(requests) + L" " + Decimal(replies);
  // A command line too long to pass on: the restart then starts the program without its arguments.
  if (line.size() + 1 + programCommandLine.size() <= kLongestCommandLine) line += L" " + std::wstring(programCommandLine);
  return line;
}

std::optional<HandlerArguments> ParseHandlerArguments(std::wstring_view commandLine) {
  // The handler's own name, quoted by the program; paths hold no quotes.
  if (commandLine.empty() || commandLine.front() != L'"') return std::nullopt;
  const std::size_t closing = commandLine.find(L'"', 1);
  if (closing == std::wstring_view::npos || closing + 1 >= commandLine.size() || commandLine[closing + 1] != L' ')
    return std::nullopt;
  std::wstring_view rest = commandLine.substr(closing + 2);
  HandlerArguments arguments;
  for (HANDLE* handle : {&arguments.program, &arguments.requests, &arguments.replies}) {
    const std::optional<HANDLE> taken = TakeHandle(rest);
    if (!taken) return std::nullopt;
    *handle = *taken;
  }
  arguments.programCommandLine = rest;
  return arguments;
}

}  // namespace tarnwell
