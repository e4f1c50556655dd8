#pragma once

#include "platform/MessagePump.h"

namespace tarnwell {

// Handles the Qt events waiting for the GUI thread, including the deferred
// deletion of closed dialog windows.
class QtMessagePump final : public MessagePump {
 public:
  void ProcessMessages() override;
};

}  // namespace tarnwell
