#pragma once

#include <termios.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/terminal/LineControl.h"
#include "platform/terminal/TerminalKeys.h"
#include "utils/Secret.h"

namespace tarnwell {

class TerminalSignalScope;

// A dialog's presence on a terminal, as the message pump sees it.
class TerminalWindow {
 public:
  virtual void OnKey(const Key& key) = 0;
  // Draws what changed since the last paint.
  virtual void Paint() = 0;

 protected:
  ~TerminalWindow() = default;
};

// Where the text-mode dialogs write and how they read their answers: an input
// (keys from a terminal, lines from a pipe or file, or nobody to answer) and an
// output (a terminal that redraws a line in place, or plain lines). Owns the
// terminal's mode: whatever it changes goes back when the last InputScope
// ends, when the session goes, and at a termination signal. The fds are
// borrowed and must outlive it. GUI thread only.
class TerminalSession {
 public:
  enum class Input { None, Lines, Keys };

  TerminalSession(int inputFd, Input input, int outputFd, std::optional<LineControl> lineControl);
  ~TerminalSession();
  TerminalSession(const TerminalSession&) = delete;
  TerminalSession& operator=(const TerminalSession&) = delete;

  // Standard input and output: keys when input is a terminal, lines otherwise;
  // in-place redraws when output is a terminal that can do them. Standard
  // error stands in for an output that is no terminal when it and the input are.
  static std::unique_ptr<TerminalSession> ForStandardStreams();
  // Nobody to answer: writes to standard error only and reads nothing.
  static std::unique_ptr<TerminalSession> Unattended();

  Input InputKind() const { return input_; }

  // Writes text with whatever could steer the terminal written out visibly.
  void Write(std::string_view text);
  // Writes one line of status. On a terminal that can redraw, cut to its
  // width, and with replacingLast written over the line just above the
  // cursor; the cursor ends at the start of the next line either way.
  void WriteStatusLine(std::string_view text, bool replacingLast);
  // The output's width in columns; 80 when it has none.
  int Columns() const;
  // The width that texts are broken at: the terminal's, none for a file or pipe.
  std::optional<int> WrapColumns() const;

  // While one is held, keys arrive one by one and unechoed (Ctrl+C as a key,
  // not a signal), and SIGINT counts as an interrupt key.
  class InputScope {
   public:
    explicit InputScope(TerminalSession& session);
    ~InputScope();
    InputScope(const InputScope&) = delete;
    InputScope& operator=(const InputScope&) = delete;

   private:
    TerminalSession& session_;
  };

  // Keys from a terminal: drops what arrived before the question now asked, the
  // terminal's answers to earlier text among it. Lines from a pipe stay.
  void DiscardPendingInput();

  // Keys mode: the keys that have arrived, waiting up to timeoutMs for the
  // first (-1: until one arrives). Ends with EndOfInput when the input has
  // closed, and holds Interrupt for a SIGINT.
  std::vector<Key> ReadKeys(int timeoutMs);
  // Lines mode: the next line without its line end; none at the end of the
  // input or at a SIGINT.
  std::optional<std::string> ReadLine();

  // Writes prompt and reads one line of typed text, without its line end.
  // Keys mode: typed in the terminal's own line mode (echoed, editable)
  // under an InputScope, Ctrl+C ending the line as an interrupt rather than
  // signalling the processes on the terminal; the mode goes back when it
  // returns. Lines mode: the next line. None at Ctrl+C, a SIGINT, Ctrl+D on
  // an empty line, the end of input, or with nobody to answer.
  std::optional<std::string> AskLine(std::string_view prompt);
  // The same for a password: not echoed on a terminal, and the line's bytes
  // wiped from the session's buffers once read.
  std::optional<Secret> AskSecretLine(std::string_view prompt);

  // Non-modal dialogs on screen receive keys and paint through PumpMessages.
  void Attach(TerminalWindow& window);
  void Detach(TerminalWindow& window);
  // Hands every key that has arrived to the newest attached window, then lets
  // each attached window paint. Never waits.
  void PumpMessages();

 private:
  // Writes the session's own control sequences along with already safe text.
  void WriteRaw(std::string_view text);
  std::optional<std::string> AskTypedLine(std::string_view prompt, bool echo);
  std::optional<std::string> ReadTypedLine();
  void EnterKeyMode();
  void LeaveKeyMode();
  bool TakeInterrupt();

  int inputFd_;
  Input input_;
  int outputFd_;
  std::optional<LineControl> lineControl_;
  std::optional<termios> savedMode_;  // the input terminal's mode before ours
  std::size_t inputHolders_ = 0;
  std::unique_ptr<TerminalSignalScope> signals_;
  std::string pendingLine_;
  KeyDecoder keyDecoder_;
  bool inputClosed_ = false;
  std::vector<TerminalWindow*> windows_;
};

}  // namespace tarnwell
