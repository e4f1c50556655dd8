/*
 * Keeps a dialog's state apart from its drawing: Show opens it, and a button, Esc, the close box
 * or a full progress bar leads to Close. Close settles the result, calls OnDialogClose and then
 * ends the window. Setters store the new value before they notify the subclass.
 */
#include "platform/TaskDialog.h"

#include <algorithm>

namespace tarnwell {

namespace {
constexpr int kSelfCloseResult = 0;
}  // namespace

TaskDialog::TaskDialog(TaskDialogSettings settings) : settings_(std::move(settings)) {}

TaskDialog::~TaskDialog() = default;

void TaskDialog::Show() {
  if (open_ && !settings_.Modal) {
    ShowWindow();  // already on screen: only brought to the front
    return;
  }
  // Set before ShowWindow, because a modal one returns only after closing and the chosen result
  // would be overwritten.
  if (settings_.AllowCancel) modalResult_ = kResultCancel;
  open_ = true;
  ShowWindow();
  if (settings_.Modal) open_ = false;
}

void TaskDialog::SetProgressPosition(int position) {
  progressPosition_ = std::clamp(position, settings_.ProgressMin, settings_.ProgressMax);
  ProgressChanged();
}

void TaskDialog::AdvanceProgress(int position, int increment) {
  if (!settings_.ProgressBar || !open_ || !WindowExists()) return;
  // Widened so that the sum cannot overflow int. With ProgressMax 100, position 95 plus increment
  // 5 resets the bar and closes with 0.
  const long long target = static_cast<long long>(position) + increment;
  if (target >= settings_.ProgressMax) {
    SetProgressPosition(0);
    Close(kSelfCloseResult);
    return;
  }
  SetProgressPosition(static_cast<int>(target));
}

void TaskDialog::SetExpandoLines(const std::string& text) {
  settings_.ExpandoLines = text;
  ExpandoLinesChanged();
}

void TaskDialog::SetContent(const std::string& text) {
  settings_.Content = text;
  ContentChanged();
}

const TaskDialogButton* TaskDialog::FindButton(int value) const {
  // Custom buttons are searched first, so they win over a common button with the same Value.
  for (const auto* list : {&settings_.CustomButtons, &settings_.CommonButtons}) {
    for (const auto& button : *list) {
      if (button.Value == value) return &button;
    }
  }
  return nullptr;
}

void TaskDialog::ButtonPressed(int value) {
  const TaskDialogButton* button = FindButton(value);
  if (button == nullptr || !open_) return;
  modalResult_ = button->ModalResult;
  SetProgressPosition(0);
  Close(modalResult_);
}

void TaskDialog::EscapePressed() {
  for (const auto* list : {&settings_.CustomButtons, &settings_.CommonButtons}) {
    for (const auto& button : *list) {
      if (button.Cancel) {
        ButtonPressed(button.Value);
        return;
      }
    }
  }
  if (settings_.AllowCancel) CloseRequested();
}

void TaskDialog::CloseRequested() {
  if (!settings_.AllowCancel || !open_) return;
  Close(kResultCancel);
}

void TaskDialog::Close(int result) {
  // A close handler may pump messages and re-enter; close once only.
  if (!open_) return;
  open_ = false;
  modalResult_ = result;
  // The handler already sees the result and can still replace it through SetModalResult.
  if (OnDialogClose) OnDialogClose(*this);
  EndWindow();
}

}  // namespace tarnwell
