/*
 * Reads a control's text and turns its Windows line ends into single newlines.
 */
#include "crashhandler/win32/WindowText.h"

#include <algorithm>

#include "platform/win32/WideText.h"

namespace tarnwell {

std::string WindowTextOf(HWND control) {
  const int length = ::GetWindowTextLengthW(control);
  // One more for the terminating null, which GetWindowTextW also writes.
  std::wstring wide(static_cast<std::size_t>(std::max(length, 0)) + 1, L'\0');
  wide.resize(static_cast<std::size_t>(::GetWindowTextW(control, wide.data(), static_cast<int>(wide.size()))));
  std::string text = TextFromWide(wide);
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops only a \r right before \n: "a\r\nb" becomes "a\nb", while a lone \r stays.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  return lines;
}

}  // namespace tarnwell
