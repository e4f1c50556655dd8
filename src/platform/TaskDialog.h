#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace tarnwell {

// The modal result of a dialog closed without a choice (Esc, the close box),
// and of the buttons that stand for that.
inline constexpr int kResultCancel = 2;

enum class TaskDialogIcon { None, Information, Confirmation };

struct TaskDialogButton {
  std::string Caption;
  std::string Info;  // the note line of a command link
  int Value = 0;
  int ModalResult = 0;
  bool Cancel = false;   // Esc presses it
  bool Default = false;  // has the focus when the window opens
};

// Everything a task dialog shows. Texts are UTF-8.
struct TaskDialogSettings {
  std::string Title;
  TaskDialogIcon MainIcon = TaskDialogIcon::None;
  std::string Instruction;
  TaskDialogIcon InstructionIcon = TaskDialogIcon::None;
  std::string Content;
  bool ProgressBar = false;   // a bar from ProgressMin to ProgressMax
  bool TopMost = false;       // stays above other windows
  bool Modal = false;         // Show returns only once the window has closed
  bool CommandLinks = false;  // custom buttons as command links (caption and note)
  bool AllowMinimize = false;
  bool AllowCancel = true;  // close box; showing sets the result to 2
  bool ExpandoVisible = false;
  std::string ExpandoShowText;  // expander caption while collapsed
  std::string ExpandoHideText;  // expander caption while expanded
  std::string ExpandoLines;
  bool ExpandoRichText = false;
  std::vector<TaskDialogButton> CustomButtons;
  std::vector<TaskDialogButton> CommonButtons;  // standard push buttons (Yes, No)
  bool ButtonBarVisible = true;
  std::string Footer;  // may hold one <a href="target">text</a> link
  bool WhiteHeader = false;
  int Width = 0;  // text width in pixels; 0 means the default of 360
  int ProgressMin = 0;
  int ProgressMax = 100;
};

inline constexpr int kDefaultTaskDialogWidth = 360;

// A task dialog's behaviour, shared by every implementation: showing, results,
// buttons, closing and OnDialogClose. Subclasses only draw and run the window.
class TaskDialog {
 public:
  explicit TaskDialog(TaskDialogSettings settings);
  virtual ~TaskDialog();
  TaskDialog(const TaskDialog&) = delete;
  TaskDialog& operator=(const TaskDialog&) = delete;

  // Raised on every close of the window, after the result is settled; never
  // when the window is destroyed together with the dialog.
  std::function<void(TaskDialog& sender)> OnDialogClose;

  const TaskDialogSettings& Settings() const { return settings_; }

  // Sets the result to 2 (when AllowCancel) and shows the window. Modal: returns
  // once the window has closed. Non-modal: returns at once; showing a dialog
  // whose window is visible only raises it.
  void Show();

  int ModalResult() const { return modalResult_; }
  void SetModalResult(int result) { modalResult_ = result; }

  int ProgressPosition() const { return progressPosition_; }
  void SetProgressPosition(int position);
  int ProgressMax() const { return settings_.ProgressMax; }
  // Moves the bar to position + increment; reaching ProgressMax resets the bar
  // and closes the dialog with result 0. Only with a progress bar on screen.
  void AdvanceProgress(int position, int increment);

  const std::string& ExpandoLines() const { return settings_.ExpandoLines; }
  void SetExpandoLines(const std::string& text);
  // The content text, changed while the window is up; the window keeps the
  // room the first one took, so that what lies below it stays where it was.
  const std::string& Content() const { return settings_.Content; }
  void SetContent(const std::string& text);

  virtual bool WindowExists() const = 0;
  virtual void InvalidateWindow() = 0;
  virtual void SetDoubleBuffered(bool on) = 0;

 protected:
  // What the window reports. Each closes the dialog as the rules say.
  void ButtonPressed(int value);  // a custom or common button, by its Value
  void EscapePressed();           // presses the button marked Cancel, if any
  void CloseRequested();          // close box or Alt+F4: result 2

  // Builds and shows the window; for a modal dialog runs its loop until
  // EndWindow and then destroys the window.
  virtual void ShowWindow() = 0;
  // A modal dialog ends its loop; a non-modal one hides at once and is
  // destroyed later.
  virtual void EndWindow() = 0;
  virtual void ProgressChanged() = 0;
  virtual void ExpandoLinesChanged() = 0;
  virtual void ContentChanged() = 0;

 private:
  void Close(int result);
  const TaskDialogButton* FindButton(int value) const;

  TaskDialogSettings settings_;
  int modalResult_ = 0;
  int progressPosition_ = 0;
  bool open_ = false;
};

// Makes task dialogs for the workflow.
class DialogFactory {
 public:
  virtual ~DialogFactory() = default;
  virtual std::unique_ptr<TaskDialog> CreateTaskDialog(TaskDialogSettings settings) = 0;
};

}  // namespace tarnwell
