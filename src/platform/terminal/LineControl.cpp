#include "platform/terminal/LineControl.h"

// term.h defines macros with common names; it comes last, in this file only.
#include <curses.h>
#include <term.h>

namespace tarnwell {

namespace {

// tputs hands each byte to a callback without any context of ours, so the
// text it writes goes through this pointer, set only during one call.
thread_local std::string* tSink = nullptr;

int AppendToSink(int c) {
  tSink->push_back(static_cast<char>(c));
  return c;
}

std::optional<std::string> Capability(const char* name) {
  const char* value = tigetstr(name);
  // -1 cast to a pointer means "not a string capability".
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return std::nullopt;
  std::string text;
  tSink = &text;
  tputs(value, 1, AppendToSink);
  tSink = nullptr;
  return text;
}

}  // namespace

std::optional<LineControl> QueryLineControl(int fd) {
  int error = 0;
  if (setupterm(nullptr, fd, &error) != OK) return std::nullopt;
  auto up = Capability("cuu1");
  auto ret = Capability("cr");
  auto clear = Capability("el");
  // Copied out: the entry is not needed again.
  del_curterm(cur_term);
  if (!up || !ret || !clear) return std::nullopt;
  return LineControl{*up, *ret, *clear};
}

}  // namespace tarnwell
