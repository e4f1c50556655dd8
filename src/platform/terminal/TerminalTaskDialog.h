#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/TaskDialog.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {

// A task dialog in text: title, instruction, content and footer written once;
// a progress bar as one line redrawn at each paint; buttons as a numbered
// choice (command links, with their notes) or a keyed question (Yes/No).
// Modal dialogs read their answer at once; non-modal ones take their keys and
// paint only when the message pump runs. Keys: digits and mnemonic letters
// pick a button, Enter the default one (the marked one, else the first
// command link), Esc presses the Cancel button, Ctrl+C and the end of input
// close the dialog (result 2). With nobody to answer, a modal dialog says so
// and closes unanswered. Destroying it raises no OnDialogClose.
class TerminalTaskDialog final : public TaskDialog, private TerminalWindow {
 public:
  // terminal must outlive the dialog.
  TerminalTaskDialog(TaskDialogSettings settings, TerminalSession& terminal);
  ~TerminalTaskDialog() override;

  bool WindowExists() const override { return onScreen_; }
  // Every pump paints what changed, so there is nothing to mark.
  void InvalidateWindow() override {}
  void SetDoubleBuffered(bool /*on*/) override {}

 protected:
  void ShowWindow() override;
  void EndWindow() override;
  // Drawn at the next pump, as a window repaints.
  void ProgressChanged() override {}
  void ExpandoLinesChanged() override {}
  // The header stays as written; a changed content shows on the bar's line,
  // in place of the expandable lines, while it differs.
  void ContentChanged() override {}

 private:
  void OnKey(const Key& key) override;
  void Paint() override;

  void WriteHeader();
  void WritePrompt();
  void RunModal();
  void HandleLine(const std::string& line);
  void Press(const TaskDialogButton& button);
  void CloseUnanswered();
  void PaintLine(int position);

  std::vector<const TaskDialogButton*> Buttons() const;
  const TaskDialogButton* DefaultButton() const;
  const TaskDialogButton* CancelButton() const;
  const TaskDialogButton* ButtonForKey(char key) const;

  TerminalSession& terminal_;
  std::optional<TerminalSession::InputScope> input_;  // while a non-modal dialog is shown
  bool onScreen_ = false;
  bool modalRunning_ = false;
  std::string paintedLine_;
  std::string writtenContent_;  // the content as the header shows it
};

}  // namespace tarnwell
