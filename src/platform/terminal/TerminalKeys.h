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
// lone Esc counts as the Esc key.
std::vector<Key> DecodeKeys(std::string_view bytes);

}  // namespace tarnwell
