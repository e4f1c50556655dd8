/*
 * Picks the dialog class for each request by asking SystemTaskDialog::CanShow, which must see the
 * settings before they are moved away.
 */
#include "platform/win32/Win32DialogFactory.h"

#include "platform/win32/SystemTaskDialog.h"
#include "platform/win32/Win32TaskDialog.h"

namespace tarnwell {

std::unique_ptr<TaskDialog> Win32DialogFactory::CreateTaskDialog(TaskDialogSettings settings) {
  if (SystemTaskDialog::CanShow(settings)) return std::make_unique<SystemTaskDialog>(std::move(settings));
  return std::make_unique<Win32TaskDialog>(std::move(settings));
}

}  // namespace tarnwell
