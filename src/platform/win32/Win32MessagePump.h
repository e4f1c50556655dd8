#pragma once

#include <exception>

#include "platform/MessagePump.h"

namespace tarnwell {

// PeekMessage/DispatchMessage until the queue is empty. Keys go through the
// dialog manager of the window they are meant for, so Esc, Tab and Enter work
// in the task dialogs as in any dialog.
class Win32MessagePump : public MessagePump {
 public:
  void ProcessMessages() override;
};

// Dispatches one message as ProcessMessages does, then raises any failure
// that a window procedure held meanwhile.
void DispatchWindowMessage(const void* message);

// For window procedures: keeps a failure that must not cross the system's
// code until DispatchWindowMessage is back.
void HoldWindowFailure(std::exception_ptr failure) noexcept;

}  // namespace tarnwell
