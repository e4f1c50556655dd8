#include "platform/terminal/TerminalKeys.h"

namespace tarnwell {

namespace {

constexpr char kCtrlC = '\x03';
constexpr char kCtrlD = '\x04';
constexpr char kBel = '\x07';
constexpr char kEsc = '\x1b';

bool Printable(char c) { return c >= ' ' && c <= '~'; }

// The introducers of the control strings a terminal may send unasked, in
// answer to text it was shown.
bool StartsString(char introducer) {
  return introducer == ']' || introducer == 'P' || introducer == '_' || introducer == '^' || introducer == 'X';
}

// Where the sequence that starts with the Esc byte at begin ends (one past
// it), for the sequences that are no control string.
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
  // Any other: intermediates, then one final byte (Alt + a key has none).
  if (introducer >= ' ' && introducer <= '/') {
    while (i < bytes.size() && bytes[i] >= ' ' && bytes[i] <= '/') ++i;
    return i < bytes.size() ? i + 1 : i;
  }
  return i;
}

}  // namespace

std::vector<Key> KeyDecoder::Decode(std::string_view bytes) {
  std::vector<Key> keys;
  for (std::size_t i = 0; i < bytes.size();) {
    const char c = bytes[i];
    if (state_ != State::Keys) {
      // Inside a control string: everything up to BEL or Esc \ is the terminal's.
      if (c == kBel || (state_ == State::InStringAfterEsc && c == '\\')) {
        state_ = State::Keys;
      } else {
        state_ = c == kEsc ? State::InStringAfterEsc : State::InString;
      }
      ++i;
      continue;
    }
    if (c == kEsc) {
      if (i + 1 == bytes.size() || bytes[i + 1] == kEsc) {
        keys.push_back({KeyKind::Escape});
        ++i;
      } else if (StartsString(bytes[i + 1])) {
        state_ = State::InString;
        i += 2;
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

std::vector<Key> DecodeKeys(std::string_view bytes) { return KeyDecoder().Decode(bytes); }

}  // namespace tarnwell
