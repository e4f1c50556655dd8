#include "platform/qt/QtTaskDialog.h"

#include <QEventLoop>
#include <memory>

namespace tarnwell {

namespace {

// Takes the window back from Qt and destroys it now, without any report.
void DestroyNow(QPointer<TaskDialogWindow>& window) {
  std::unique_ptr<TaskDialogWindow> owned(window.data());
  window.clear();
  if (owned) owned->Detach();
}

}  // namespace

QtTaskDialog::QtTaskDialog(TaskDialogSettings settings) : TaskDialog(std::move(settings)) {}

QtTaskDialog::~QtTaskDialog() {
  DestroyNow(window_);
  for (auto& window : closing_) DestroyNow(window);
}

bool QtTaskDialog::WindowExists() const { return !window_.isNull(); }

void QtTaskDialog::InvalidateWindow() {
  if (TaskDialogWindow* window = window_.data()) window->update();
}

void QtTaskDialog::ShowWindow() {
  TaskDialogWindow* window = window_.data();
  if (window != nullptr && window->Attached() && !Settings().Modal) {
    window->raise();
    window->activateWindow();
    return;
  }
  if (window != nullptr) closing_.push_back(window_);

  window = std::make_unique<TaskDialogWindow>(Settings(), static_cast<TaskDialogWindowListener&>(*this)).release();
  window_ = window;
  window->SetProgress(ProgressPosition());
  window->CenterOnScreen();
  window->show();
  window->CenterOnScreen();  // again, now that the frame is known
  window->activateWindow();
  if (!Settings().Modal) return;

  QEventLoop loop;
  modalLoop_ = &loop;
  loop.exec(QEventLoop::DialogExec);
  modalLoop_ = nullptr;
  // The loop has returned, so no handler of the window is still running.
  DestroyNow(window_);
}

void QtTaskDialog::EndWindow() {
  TaskDialogWindow* window = window_.data();
  if (window == nullptr) return;
  window->Detach();
  window->hide();
  if (modalLoop_ != nullptr) {
    modalLoop_->exit();
    return;
  }
  // This may run inside one of the window's own handlers (a click handled by
  // a pump inside a download), so the window must outlive the current call.
  window->deleteLater();
  std::erase_if(closing_, [](const QPointer<TaskDialogWindow>& w) { return w.isNull(); });
}

void QtTaskDialog::ProgressChanged() {
  if (TaskDialogWindow* window = window_.data()) window->SetProgress(ProgressPosition());
}

void QtTaskDialog::ExpandoLinesChanged() {
  if (TaskDialogWindow* window = window_.data()) window->SetExpandoLines(ExpandoLines());
}

void QtTaskDialog::ContentChanged() {
  if (TaskDialogWindow* window = window_.data()) window->SetContent(Content());
}

}  // namespace tarnwell
