#include "platform/win32/WideText.h"

#include <windows.h>

#include <cwchar>

namespace tarnwell {

std::wstring WideFromText(const std::string& text) {
  // The system call treats a length of 0 as an error, so empty text is answered here.
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  // Malformed UTF-8 becomes U+FFFD rather than failing: a path with such bytes
  // then simply names no existing file.
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, nullptr, 0);
  // The explicit size means no closing zero is counted, and zeros inside the text are kept.
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, text.data(), size, wide.data(), length);
  return wide;
}

std::string TextFromWide(const std::wstring& text) {
  if (text.empty()) return {};
  const int size = static_cast<int>(text.size());
  const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(length), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.data(), size, narrow.data(), length, nullptr, nullptr);
  return narrow;
}

// Null gives empty text.
std::string TextFromWide(const wchar_t* text) {
  return text == nullptr ? std::string() : TextFromWide(std::wstring(text, std::wcslen(text)));
}

std::wstring WideFromSecret(const Secret& secret) {
  if (secret.Empty()) return {};
  const int size = static_cast<int>(secret.Size());
  const int length = ::MultiByteToWideChar(CP_UTF8, 0, secret.Reveal(), size, nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  ::MultiByteToWideChar(CP_UTF8, 0, secret.Reveal(), size, wide.data(), length);
  return wide;
}

Secret SecretFromWide(const wchar_t* text, std::size_t length) {
  if (length == 0) return Secret();
  const int size = static_cast<int>(length);
  const int bytes = ::WideCharToMultiByte(CP_UTF8, 0, text, size, nullptr, 0, nullptr, nullptr);
  std::string narrow(static_cast<std::size_t>(bytes), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text, size, narrow.data(), bytes, nullptr, nullptr);
  Secret secret(narrow);
  WipeText(narrow);
  return secret;
}

std::string SystemErrorText(unsigned long error) {
  wchar_t* buffer = nullptr;
  // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer, hence the
  // cast; LocalFree must release it. IGNORE_INSERTS leaves placeholders such as %1 alone, as no
  // arguments are given.
  const DWORD length =
      ::FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  if (length == 0 || buffer == nullptr) return "System error " + std::to_string(error);
  std::wstring text(buffer, length);
  ::LocalFree(buffer);
  while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) text.pop_back();
  return TextFromWide(text);
}

}  // namespace tarnwell
