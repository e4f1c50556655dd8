#pragma once

#include "platform/TaskDialog.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

// Makes text-mode task dialogs on one terminal session, which must outlive
// the factory and every dialog it makes.
class TerminalDialogFactory final : public DialogFactory {
 public:
  explicit TerminalDialogFactory(TerminalSession& terminal) : terminal_(terminal) {}
  std::unique_ptr<TaskDialog> CreateTaskDialog(TaskDialogSettings settings) override;

 private:
  TerminalSession& terminal_;
};

}  // namespace tarnwell
