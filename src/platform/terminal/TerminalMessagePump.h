#pragma once

#include "platform/MessagePump.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

// Hands the keys that have arrived to the text-mode dialog on screen and lets
// it redraw. The session must outlive the pump.
class TerminalMessagePump final : public MessagePump {
 public:
  explicit TerminalMessagePump(TerminalSession& terminal) : terminal_(terminal) {}
  void ProcessMessages() override { terminal_.PumpMessages(); }

 private:
  TerminalSession& terminal_;
};

}  // namespace tarnwell
