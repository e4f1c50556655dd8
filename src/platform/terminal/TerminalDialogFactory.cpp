/*
 * Builds each text-mode dialog from the settings moved in, tied to the factory's one terminal
 * session.
 */
#include "platform/terminal/TerminalDialogFactory.h"

#include "platform/terminal/TerminalTaskDialog.h"

namespace tarnwell {

std::unique_ptr<TaskDialog> TerminalDialogFactory::CreateTaskDialog(TaskDialogSettings settings) {
  return std::make_unique<TerminalTaskDialog>(std::move(settings), terminal_);
}

}  // namespace tarnwell
