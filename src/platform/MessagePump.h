#pragma once

namespace tarnwell {

// Handles every window message waiting for the GUI thread, then returns.
class MessagePump {
 public:
  virtual ~MessagePump() = default;
  virtual void ProcessMessages() = 0;
};

}  // namespace tarnwell
