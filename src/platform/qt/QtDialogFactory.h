#pragma once

#include "platform/TaskDialog.h"

namespace tarnwell {

// Makes Qt Widgets task dialogs. Needs a QApplication on the calling thread.
class QtDialogFactory final : public DialogFactory {
 public:
  std::unique_ptr<TaskDialog> CreateTaskDialog(TaskDialogSettings settings) override;
};

}  // namespace tarnwell
