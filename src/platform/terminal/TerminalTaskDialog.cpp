#include "platform/terminal/TerminalTaskDialog.h"

#include "platform/terminal/DialogText.h"

namespace tarnwell {

namespace {

constexpr int kWaitForever = -1;
constexpr int kSelfClosedResult = 0;  // a bar that reached its end closed the dialog

// Changes ASCII letters only, whatever the locale: 'Q' becomes 81 - 65 + 97 = 113, 'q'. Other
// bytes pass unchanged.
std::string Lowered(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

}  // namespace

TerminalTaskDialog::TerminalTaskDialog(TaskDialogSettings settings, TerminalSession& terminal)
    : TaskDialog(std::move(settings)), terminal_(terminal) {}

TerminalTaskDialog::~TerminalTaskDialog() {
  // RunModal sets onScreen_ without attaching, so only a non-modal dialog has to be taken off the
  // session here.
  if (onScreen_ && !modalRunning_) terminal_.Detach(*this);
}

// Custom buttons come before common ones. This order gives the numbers in WriteHeader and the
// digits in ButtonForKey, so all must go through here. The pointers lead into the settings' own
// lists.
std::vector<const TaskDialogButton*> TerminalTaskDialog::Buttons() const {
  std::vector<const TaskDialogButton*> buttons;
  for (const auto& b : Settings().CustomButtons) buttons.push_back(&b);
  for (const auto& b : Settings().CommonButtons) buttons.push_back(&b);
  return buttons;
}

const TaskDialogButton* TerminalTaskDialog::DefaultButton() const {
  const auto buttons = Buttons();
  for (const auto* b : buttons) {
    if (b->Default) return b;
  }
  // A window gives the first command link the focus, so Enter presses it.
  if (Settings().CommandLinks && !Settings().CustomButtons.empty()) return &Settings().CustomButtons.front();
  // A lone button needs no mark to be the one Enter presses. With several and none marked, Enter
  // presses nothing.
  if (buttons.size() == 1) return buttons.front();
  return nullptr;
}

const TaskDialogButton* TerminalTaskDialog::CancelButton() const {
  for (const auto* b : Buttons()) {
    if (b->Cancel) return b;
  }
  return nullptr;
}

const TaskDialogButton* TerminalTaskDialog::ButtonForKey(char key) const {
  const auto buttons = Buttons();
  if (key >= '1' && key <= '9') {
    // '3' gives index 2, the third button; with only two buttons it picks none.
    const auto index = static_cast<std::size_t>(key - '1');
    return index < buttons.size() ? buttons[index] : nullptr;
  }
  const char lowered = Lowered(std::string(1, key)).front();
  for (const auto* b : buttons) {
    if (MnemonicKey(b->Caption) == lowered) return b;
  }
  return nullptr;
}

void TerminalTaskDialog::WriteHeader() {
  const TaskDialogSettings& s = Settings();
  const std::optional<int> columns = terminal_.WrapColumns();
  std::string text = "\n" + s.Title + "\n";
  if (!s.Instruction.empty()) text += Wrapped(s.Instruction, columns);
  if (!s.Content.empty()) text += Wrapped(s.Content, columns);
  writtenContent_ = s.Content;
  if (s.CommandLinks) {
    const auto buttons = Buttons();
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      text += Wrapped("  " + std::to_string(i + 1) + ". " + ButtonLabel(buttons[i]->Caption), columns, "     ");
      if (!buttons[i]->Info.empty()) text += Wrapped("     " + buttons[i]->Info, columns, "     ");
    }
  }
  if (!s.Footer.empty()) text += Wrapped(PlainFooter(s.Footer), columns);
  if (!s.Modal && terminal_.InputKind() == TerminalSession::Input::Keys) {
    if (const TaskDialogButton* cancel = CancelButton())
      text += "Esc or Ctrl+C: " + ButtonLabel(cancel->Caption) + "\n";
  }
  terminal_.Write(text);
}

void TerminalTaskDialog::WritePrompt() {
  const auto buttons = Buttons();
  const TaskDialogButton* fallback = DefaultButton();
  std::string prompt;
  std::string enter;
  if (Settings().CommandLinks) {
    // Three links with the first as default give "Your choice (1-3, Enter = 1): ".
    prompt = "Your choice (1-" + std::to_string(buttons.size());
    for (std::size_t i = 0; i < buttons.size(); ++i) {
      if (buttons[i] == fallback) enter = std::to_string(i + 1);
    }
    prompt += enter.empty() ? "" : ", Enter = " + enter;
    prompt += "): ";
  } else if (buttons.size() == 1 && fallback != nullptr) {
    prompt = "Press Enter for " + ButtonLabel(fallback->Caption) + ": ";
  } else {
    // Two buttons with the first as default give "Yes/No (Enter = Yes): ".
    for (const auto* b : buttons) prompt += (prompt.empty() ? "" : "/") + ButtonLabel(b->Caption);
    if (fallback != nullptr) prompt += " (Enter = " + ButtonLabel(fallback->Caption) + ")";
    prompt += ": ";
  }
  terminal_.Write(prompt);
}

void TerminalTaskDialog::ShowWindow() {
  // A non-modal dialog on screen: a terminal has nothing to bring to the front.
  if (onScreen_) return;
  WriteHeader();
  if (Settings().Modal) {
    RunModal();
    return;
  }
  if (terminal_.InputKind() != TerminalSession::Input::None) input_.emplace(terminal_);
  // Must be set before Paint, which draws nothing while it is false.
  onScreen_ = true;
  // Empty means no line of ours stands above the cursor, so the first paint doesn't write over the
  // header.
  paintedLine_.clear();
  terminal_.Attach(*this);
  Paint();
}

void TerminalTaskDialog::RunModal() {
  onScreen_ = true;
  // Set before any key is handled: OnKey ignores Enter and characters without it, and EndWindow
  // would take the non-modal path.
  modalRunning_ = true;
  if (terminal_.InputKind() == TerminalSession::Input::None) {
    terminal_.Write("(No display and no terminal to answer on: the question is left unanswered.)\n");
    CloseUnanswered();
  } else {
    const TerminalSession::InputScope input(terminal_);
    // Before the prompt: what arrives once it shows is an answer.
    terminal_.DiscardPendingInput();
    WritePrompt();
    while (modalRunning_) {
      if (terminal_.InputKind() == TerminalSession::Input::Keys) {
        for (const Key& key : terminal_.ReadKeys(kWaitForever)) {
          OnKey(key);
          // The rest of the batch is dropped, so keys typed ahead can't press a second button on a
          // closed dialog.
          if (!modalRunning_) break;
        }
      } else if (const auto line = terminal_.ReadLine()) {
        HandleLine(*line);
      } else {
        terminal_.Write("\n");
        CloseUnanswered();
      }
    }
  }
  modalRunning_ = false;
  onScreen_ = false;
}

// For modal dialogs only. Clears modalRunning_ itself at the end, so RunModal's loop stops even if
// neither request closed the dialog.
void TerminalTaskDialog::CloseUnanswered() {
  CloseRequested();
  // A dialog without a close box ends by its Cancel button, else by nothing.
  if (modalRunning_) EscapePressed();
  modalRunning_ = false;
}

// " Yes " is trimmed and lowered to "yes" and compared with whole labels, "y" goes to
// ButtonForKey, and a blank line takes the default button. An answer that picks nothing brings the
// prompt again.
void TerminalTaskDialog::HandleLine(const std::string& line) {
  std::string answer = line;
  while (!answer.empty() && answer.front() == ' ') answer.erase(0, 1);
  while (!answer.empty() && answer.back() == ' ') answer.pop_back();
  answer = Lowered(answer);
  const TaskDialogButton* chosen = nullptr;
  if (answer.empty()) {
    chosen = DefaultButton();
  } else if (answer.size() == 1) {
    chosen = ButtonForKey(answer.front());
  } else {
    for (const auto* b : Buttons()) {
      if (Lowered(ButtonLabel(b->Caption)) == answer) chosen = b;
    }
  }
  if (chosen != nullptr) {
    Press(*chosen);
  } else {
    WritePrompt();
  }
}

void TerminalTaskDialog::OnKey(const Key& key) {
  switch (key.Kind) {
    case KeyKind::Escape:
      // Without a Cancel button, Esc leaves a question unanswered but does nothing to a non-modal
      // dialog.
      if (const TaskDialogButton* cancel = CancelButton()) {
        Press(*cancel);
      } else if (modalRunning_) {
        CloseUnanswered();
      }
      return;
    case KeyKind::Interrupt:
      if (modalRunning_) terminal_.Write("\n");
      // With neither AllowCancel nor a Cancel button the interrupt is swallowed and the dialog
      // stays.
      if (Settings().AllowCancel) {
        CloseRequested();
      } else if (const TaskDialogButton* cancel = CancelButton()) {
        Press(*cancel);
      }
      return;
    case KeyKind::EndOfInput:
      // A download goes on without a keyboard; a question ends unanswered.
      if (modalRunning_) {
        terminal_.Write("\n");
        CloseUnanswered();
      }
      return;
    case KeyKind::Enter:
      if (!modalRunning_) return;
      if (const TaskDialogButton* fallback = DefaultButton()) Press(*fallback);
      return;
    case KeyKind::Character:
      // A non-modal dialog has asked nothing, so stray typing must not press its buttons.
      if (!modalRunning_) return;
      if (const TaskDialogButton* chosen = ButtonForKey(key.Character)) Press(*chosen);
      return;
  }
}

void TerminalTaskDialog::Press(const TaskDialogButton& button) {
  // Keys arrive unechoed, so the label after the prompt shows what was chosen. It is written
  // before ButtonPressed, which may end the dialog.
  if (modalRunning_) terminal_.Write(ButtonLabel(button.Caption) + "\n");
  ButtonPressed(button.Value);
}

void TerminalTaskDialog::EndWindow() {
  if (modalRunning_) {
    modalRunning_ = false;
    return;
  }
  // The bar was reset on the way, but what the user should last see is full.
  if (ModalResult() == kSelfClosedResult && Settings().ProgressBar) PaintLine(ProgressMax());
  paintedLine_.clear();
  terminal_.Detach(*this);
  input_.reset();
  onScreen_ = false;
}

void TerminalTaskDialog::Paint() {
  if (onScreen_ && Settings().ProgressBar) PaintLine(ProgressPosition());
}

void TerminalTaskDialog::PaintLine(int position) {
  const TaskDialogSettings& s = Settings();
  const std::string& beside = Content() != writtenContent_ ? Content() : ExpandoLines();
  std::string line = ProgressLine(position, s.ProgressMin, s.ProgressMax, beside, terminal_.Columns());
  // Only a change is drawn: a plain output gets at most one line per refresh.
  if (line == paintedLine_) return;
  // The cursor stays below the line, so that whatever else writes to the
  // terminal (the opened file's program, a failure) starts on a line of its own.
  terminal_.WriteStatusLine(line, !paintedLine_.empty());
  paintedLine_ = std::move(line);
}

}  // namespace tarnwell
