#pragma once

#include "platform/TaskDialog.h"

namespace tarnwell {

// The system's task dialog for the modal questions it can show, native
// windows for every other task dialog.
class Win32DialogFactory : public DialogFactory {
 public:
  std::unique_ptr<TaskDialog> CreateTaskDialog(TaskDialogSettings settings) override;
};

}  // namespace tarnwell
