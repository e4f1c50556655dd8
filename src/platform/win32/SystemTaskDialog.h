#pragma once

#include "platform/TaskDialog.h"

namespace tarnwell {

// A modal question with standard buttons only, asked through the system's own
// task dialog (TaskDialogIndirect): the silent prompt.
class SystemTaskDialog : public TaskDialog {
 public:
  using TaskDialog::TaskDialog;

  // Whether the system's task dialog can show settings: Windows above major
  // version 5 with visual themes active, a modal dialog whose buttons are
  // all standard ones among Yes, No, OK, Cancel and Retry.
  static bool CanShow(const TaskDialogSettings& settings);

  bool WindowExists() const override { return showing_; }
  void InvalidateWindow() override {}
  void SetDoubleBuffered(bool /*on*/) override {}

 protected:
  void ShowWindow() override;
  void EndWindow() override {}
  void ProgressChanged() override {}
  void ExpandoLinesChanged() override {}
  void ContentChanged() override {}

 private:
  bool showing_ = false;
};

}  // namespace tarnwell
