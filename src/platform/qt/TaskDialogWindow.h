#pragma once

#include <QDialog>

#include "platform/TaskDialog.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace tarnwell {

class TaskDialogExpander;

// What the window reports to the dialog that owns it.
class TaskDialogWindowListener {
 public:
  virtual void OnButtonClicked(int value) = 0;
  virtual void OnEscapeKey() = 0;
  virtual void OnCloseBox() = 0;

 protected:
  ~TaskDialogWindowListener() = default;
};

// The task dialog's window, built in code from the settings. It only draws
// and reports input; results and closing belong to the owning TaskDialog.
class TaskDialogWindow : public QDialog {
 public:
  TaskDialogWindow(const TaskDialogSettings& settings, TaskDialogWindowListener& listener);

  // After this the window reports nothing more; call it before the window is
  // hidden for good or destroyed.
  void Detach() { listener_ = nullptr; }
  bool Attached() const { return listener_ != nullptr; }

  void SetProgress(int position);
  void SetExpandoLines(const std::string& text);
  // Keeps the room the first content took, so that the bar below stays put.
  void SetContent(const std::string& text);
  void CenterOnScreen();

 protected:
  void reject() override;
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  QWidget* BuildMainArea(const TaskDialogSettings& settings);
  QWidget* BuildButtonBar(const TaskDialogSettings& settings);
  QWidget* BuildFooter(const TaskDialogSettings& settings);
  QPushButton* MakeButton(const TaskDialogButton& button, bool commandLink);
  void SetExpanded(bool expanded);

  TaskDialogWindowListener* listener_;
  QProgressBar* progressBar_ = nullptr;
  TaskDialogExpander* expander_ = nullptr;
  QLabel* expandoLines_ = nullptr;
  QLabel* content_ = nullptr;
};

}  // namespace tarnwell
