/*
 * Hands the settings on to a new QtTaskDialog, which the caller then owns.
 */
#include "platform/qt/QtDialogFactory.h"

#include "platform/qt/QtTaskDialog.h"

namespace tarnwell {

std::unique_ptr<TaskDialog> QtDialogFactory::CreateTaskDialog(TaskDialogSettings settings) {
  return std::make_unique<QtTaskDialog>(std::move(settings));
}

}  // namespace tarnwell
