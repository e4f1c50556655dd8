#include "platform/terminal/TerminalKeys.h"

namespace tarnwell {

namespace {

constexpr char kCtrlC = '\x03';
constexpr char kCtrlD = '\x04';
constexpr char kEsc = '\x1b';

bool Printable(char c) { return c >= ' ' && c <= '~'; }

// Where the sequence that starts with the Esc byte at begin ends (one past it).
std::size_t SkipEscapeSequence(std::string_view bytes, std::size_t begin) {
  std::size_t i = begin + 1;
  if (i >= bytes.size()) return i;
  const char introducer = bytes[i++];
  if (introducer == '[') {
    // Control sequence: parameters and intermediates, then one final byte.
    while (i < bytes.size() && !(bytes[i] >= '@' && bytes[i] <= '~')) ++i;
    return i < bytes.size() ? i + 1 : i;
  }
  if (introducer == 'O') return i < bytes.size() ? i + 1 : i;  // SS3: one more byte
  return i;                                                    // Alt + a key
}

}  // namespace

std::vector<Key> DecodeKeys(std::string_view bytes) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (c == kEsc) {
      if (i + 1 == bytes.size() || bytes[i + 1] == kEsc) {
        keys.push_back({KeyKind::Escape});
        ++i;
      } else {
        i = SkipEscapeSequence(bytes, i);
      }
      continue;
    }
    if (c == kCtrlC)
      keys.push_back({KeyKind::Interrupt});
    else if (c == kCtrlD)
      keys.push_back({KeyKind::EndOfInput});
    else if (c == '\r' || c == '\n')
      keys.push_back({KeyKind::Enter});
    else if (Printable(c))
      keys.push_back({KeyKind::Character, c});
    ++i;
  }
  return keys;
}

}  // namespace tarnwell
