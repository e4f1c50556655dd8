#pragma once

#include <QPointer>
#include <vector>

#include "platform/TaskDialog.h"
#include "platform/qt/TaskDialogWindow.h"

class QEventLoop;

namespace tarnwell {

// A task dialog drawn with Qt Widgets. Lives on the GUI thread; needs a
// QApplication. Destroying it removes its window without raising OnDialogClose.
class QtTaskDialog final : public TaskDialog, private TaskDialogWindowListener {
 public:
  explicit QtTaskDialog(TaskDialogSettings settings);
  ~QtTaskDialog() override;

  bool WindowExists() const override;
  void InvalidateWindow() override;
  // Qt widgets always paint through a back buffer; the flag is only recorded.
  void SetDoubleBuffered(bool on) override { doubleBuffered_ = on; }
  bool DoubleBuffered() const { return doubleBuffered_; }

  // The window while it exists (after a close, until its deferred deletion),
  // else null. Owned by this dialog.
  QWidget* Window() const { return window_.data(); }

 protected:
  void ShowWindow() override;
  void EndWindow() override;
  void ProgressChanged() override;
  void ExpandoLinesChanged() override;
  void ContentChanged() override;

 private:
  void OnButtonClicked(int value) override { ButtonPressed(value); }
  void OnEscapeKey() override { EscapePressed(); }
  void OnCloseBox() override { CloseRequested(); }

  QPointer<TaskDialogWindow> window_;
  // Earlier closed windows still waiting for their deferred deletion; they go
  // with the dialog if no message pump gets to them first.
  std::vector<QPointer<TaskDialogWindow>> closing_;
  QEventLoop* modalLoop_ = nullptr;  // the running modal loop, on ShowWindow's stack
  bool doubleBuffered_ = false;
};

}  // namespace tarnwell
