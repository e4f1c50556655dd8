#pragma once

#include <string_view>
#include <vector>

namespace tarnwell {

enum class KeyKind { Character, Enter, Escape, Interrupt, EndOfInput };

struct Key {
  KeyKind Kind = KeyKind::Character;
  char Character = '\0';  // the printable character, for KeyKind::Character

  bool operator==(const Key&) const = default;
};

// The keys in bytes read from a terminal in key mode. Ctrl+C is an interrupt
// and Ctrl+D the end of input. The sequences that arrow, function and Alt
// keys send begin with the Esc byte; they are dropped whole, so that only a
// lone Esc counts as the Esc key. So are the terminal's own reports: the
// strings that start with Esc ] (OSC), P (DCS), _ (APC), ^ (PM) or X (SOS)
// and end with BEL or Esc \, even when a read ends inside one.
class KeyDecoder {
 public:
  std::vector<Key> Decode(std::string_view bytes);
  // Forgets a string begun in earlier bytes.
  void Reset() noexcept { state_ = State::Keys; }

 private:
  enum class State { Keys, InString, InStringAfterEsc };
  State state_ = State::Keys;
};

// The keys of bytes that start and end outside any sequence.
std::vector<Key> DecodeKeys(std::string_view bytes);

}  // namespace tarnwell
