#include "platform/terminal/TerminalSession.h"

#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

#include "platform/terminal/TerminalSignals.h"
#include "utils/SafeText.h"

namespace tarnwell {

namespace {

constexpr int kFallbackColumns = 80;
// A SIGINT that comes just before a wait begins does not end it: waits for a
// line look for one this often.
constexpr int kInterruptCheckMs = 100;
constexpr std::size_t kReadChunk = 256;

enum class Wait { Ready, TimedOut, Interrupted };

Wait WaitForInput(int fd, int timeoutMs) {
  pollfd entry{fd, POLLIN, 0};
  const int ready = poll(&entry, 1, timeoutMs);
  if (ready < 0) return errno == EINTR ? Wait::Interrupted : Wait::Ready;  // a read tells the rest
  return ready == 0 ? Wait::TimedOut : Wait::Ready;
}

constexpr char kCtrlC = '\x03';

// While it lives, the terminal reads whole lines as it does for a shell,
// except that Ctrl+C ends the line instead of raising SIGINT, which would
// also reach the other processes in the terminal's foreground group.
class TypingMode {
 public:
  TypingMode(int fd, const std::optional<termios>& usual, bool echo) : fd_(fd) {
    termios current{};
    if (tcgetattr(fd_, &current) != 0) return;
    restore_ = current;
    termios typing = usual.value_or(current);
    typing.c_lflag |= ICANON;
    if (echo) {
      typing.c_lflag |= ECHO;
    } else {
      typing.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHOE | ECHOK | ECHONL);
    }
    typing.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    typing.c_iflag |= ICRNL;
    typing.c_cc[VEOL] = kCtrlC;
    tcsetattr(fd_, TCSANOW, &typing);
  }
  ~TypingMode() {
    if (restore_) tcsetattr(fd_, TCSANOW, &*restore_);
  }
  TypingMode(const TypingMode&) = delete;
  TypingMode& operator=(const TypingMode&) = delete;

 private:
  int fd_;
  std::optional<termios> restore_;
};

}  // namespace

TerminalSession::TerminalSession(int inputFd, Input input, int outputFd, std::optional<LineControl> lineControl)
    : inputFd_(inputFd), input_(input), outputFd_(outputFd), lineControl_(std::move(lineControl)) {}

TerminalSession::~TerminalSession() {
  if (inputHolders_ > 0) {
    inputHolders_ = 1;
    LeaveKeyMode();
  }
}

std::unique_ptr<TerminalSession> TerminalSession::ForStandardStreams() {
  const Input input = isatty(STDIN_FILENO) ? Input::Keys : Input::Lines;
  // Output into a file while the keys come from a terminal: the questions
  // must still be seen there.
  int output = STDOUT_FILENO;
  if (isatty(STDOUT_FILENO) != 1 && input == Input::Keys && isatty(STDERR_FILENO) == 1) output = STDERR_FILENO;
  std::optional<LineControl> lineControl;
  if (isatty(output) == 1) lineControl = QueryLineControl(output);
  return std::make_unique<TerminalSession>(STDIN_FILENO, input, output, std::move(lineControl));
}

std::unique_ptr<TerminalSession> TerminalSession::Unattended() {
  return std::make_unique<TerminalSession>(-1, Input::None, STDERR_FILENO, std::nullopt);
}

void TerminalSession::Write(std::string_view text) { WriteRaw(SafeText(text)); }

void TerminalSession::WriteRaw(std::string_view text) {
  while (!text.empty()) {
    const ssize_t written = write(outputFd_, text.data(), text.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;  // nowhere to write to: the dialogs still work
    text.remove_prefix(static_cast<std::size_t>(written));
  }
}

void TerminalSession::WriteStatusLine(std::string_view text, bool replacingLast) {
  const std::string safe = SafeText(text, Tabs::WrittenOut);
  if (!lineControl_) {
    WriteRaw(safe + "\n");
    return;
  }
  // A wrapped line could not be found again; the last column stays free
  // because writing into it wraps some terminals.
  const auto width = static_cast<std::size_t>(std::max(Columns() - 1, 1));
  std::string line;
  if (replacingLast) line = lineControl_->UpOneLine + lineControl_->ReturnToStart;
  line.append(std::string_view(safe).substr(0, width));
  line += lineControl_->ClearToEnd + "\n";
  WriteRaw(line);
}

int TerminalSession::Columns() const {
  winsize size{};
  if (ioctl(outputFd_, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kFallbackColumns;
}

std::optional<int> TerminalSession::WrapColumns() const {
  if (isatty(outputFd_) != 1) return std::nullopt;
  return Columns();
}

TerminalSession::InputScope::InputScope(TerminalSession& session) : session_(session) {
  if (session_.inputHolders_++ == 0) session_.EnterKeyMode();
}

TerminalSession::InputScope::~InputScope() {
  if (--session_.inputHolders_ == 0) session_.LeaveKeyMode();
}

void TerminalSession::EnterKeyMode() {
  if (input_ == Input::Keys) {
    termios mode{};
    if (tcgetattr(inputFd_, &mode) == 0) {
      savedMode_ = mode;
      // Single keys, unechoed; Ctrl+C and Ctrl+Z as keys; Enter as CR.
      mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO | ISIG | IEXTEN);
      mode.c_iflag &= ~static_cast<tcflag_t>(IXON | ICRNL);
      mode.c_cc[VMIN] = 1;
      mode.c_cc[VTIME] = 0;
      // Keys typed before the dialog came up are not answers to it.
      tcsetattr(inputFd_, TCSAFLUSH, &mode);
    }
  }
  signals_ = std::make_unique<TerminalSignalScope>(inputFd_, savedMode_);
}

void TerminalSession::LeaveKeyMode() {
  if (savedMode_) tcsetattr(inputFd_, TCSANOW, &*savedMode_);
  savedMode_.reset();
  signals_.reset();
}

void TerminalSession::DiscardPendingInput() {
  if (input_ != Input::Keys) return;
  tcflush(inputFd_, TCIFLUSH);
  keyDecoder_.Reset();
}

bool TerminalSession::TakeInterrupt() { return signals_ && TerminalSignalScope::TakeInterrupt(); }

std::vector<Key> TerminalSession::ReadKeys(int timeoutMs) {
  std::vector<Key> keys;
  if (inputClosed_) {
    keys.push_back({KeyKind::EndOfInput});
    return keys;
  }
  if (WaitForInput(inputFd_, timeoutMs) == Wait::Ready) {
    char buffer[kReadChunk];
    const ssize_t got = read(inputFd_, buffer, sizeof buffer);
    if (got > 0) {
      keys = keyDecoder_.Decode(std::string_view(buffer, static_cast<std::size_t>(got)));
    } else if (got == 0 || errno != EINTR) {
      inputClosed_ = true;  // end of file, or the terminal hung up
      keys.push_back({KeyKind::EndOfInput});
    }
  }
  if (TakeInterrupt()) keys.push_back({KeyKind::Interrupt});
  return keys;
}

std::optional<std::string> TerminalSession::ReadLine() {
  for (;;) {
    if (const auto end = pendingLine_.find('\n'); end != std::string::npos) {
      std::string line = pendingLine_.substr(0, end);
      pendingLine_.erase(0, end + 1);
      // The line may be a password; erasing moved it, but left its bytes behind.
      WipeSpare(pendingLine_);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      return line;
    }
    if (inputClosed_) {
      if (pendingLine_.empty()) return std::nullopt;
      return std::exchange(pendingLine_, {});
    }
    const Wait wait = WaitForInput(inputFd_, kInterruptCheckMs);
    if (TakeInterrupt()) return std::nullopt;
    if (wait != Wait::Ready) continue;
    char buffer[kReadChunk];
    const ssize_t got = read(inputFd_, buffer, sizeof buffer);
    if (got > 0) {
      pendingLine_.append(buffer, static_cast<std::size_t>(got));
      WipeBytes(buffer, sizeof buffer);
    } else if (got == 0 || errno != EINTR) {
      inputClosed_ = true;
    }
  }
}

std::optional<std::string> TerminalSession::AskLine(std::string_view prompt) { return AskTypedLine(prompt, true); }

std::optional<Secret> TerminalSession::AskSecretLine(std::string_view prompt) {
  std::optional<std::string> line = AskTypedLine(prompt, false);
  if (!line) return std::nullopt;
  Secret secret(*line);
  WipeText(*line);
  return secret;
}

std::optional<std::string> TerminalSession::AskTypedLine(std::string_view prompt, bool echo) {
  if (input_ == Input::None) return std::nullopt;
  const InputScope scope(*this);
  if (input_ == Input::Lines) {
    Write(prompt);
    auto line = ReadLine();
    if (!line || !echo) Write("\n");
    return line;
  }
  // Before the prompt, so that nothing typed once it shows is read raw.
  const TypingMode typing(inputFd_, savedMode_, echo);
  DiscardPendingInput();
  Write(prompt);
  auto line = ReadTypedLine();
  // The echo ended the line unless the user pressed Enter; without echo, nothing did.
  if (!line || !echo) Write("\n");
  return line;
}

std::optional<std::string> TerminalSession::ReadTypedLine() {
  std::string typed;
  char buffer[kReadChunk];
  // What was typed may be a password: nothing of it stays behind here.
  struct Wiper {
    char* bytes;
    std::string& text;
    ~Wiper() {
      WipeBytes(bytes, kReadChunk);
      WipeText(text);
    }
  } wiper{buffer, typed};
  for (;;) {
    if (inputClosed_) return std::nullopt;
    const Wait wait = WaitForInput(inputFd_, kInterruptCheckMs);
    if (TakeInterrupt()) return std::nullopt;
    if (wait != Wait::Ready) continue;
    const ssize_t got = read(inputFd_, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      inputClosed_ = true;  // the terminal hung up
      return std::nullopt;
    }
    // Ctrl+D on an empty line; after text it only hands that text over.
    if (got == 0 && typed.empty()) return std::nullopt;
    typed.append(buffer, static_cast<std::size_t>(got));
    if (typed.find(kCtrlC) != std::string::npos) return std::nullopt;
    if (const auto end = typed.find('\n'); end != std::string::npos) {
      std::size_t length = end;
      if (length > 0 && typed[length - 1] == '\r') --length;
      return typed.substr(0, length);
    }
  }
}

void TerminalSession::Attach(TerminalWindow& window) { windows_.push_back(&window); }

void TerminalSession::Detach(TerminalWindow& window) { std::erase(windows_, &window); }

void TerminalSession::PumpMessages() {
  if (windows_.empty()) return;
  std::vector<Key> keys;
  if (input_ == Input::Keys && inputHolders_ > 0) {
    keys = ReadKeys(0);
  } else if (TakeInterrupt()) {
    keys.push_back({KeyKind::Interrupt});
  }
  // A key may close its window, which leaves the list; look it up each time.
  for (const Key& key : keys) {
    if (windows_.empty()) break;
    windows_.back()->OnKey(key);
  }
  const std::vector<TerminalWindow*> shown = windows_;
  for (TerminalWindow* window : shown) {
    if (std::find(windows_.begin(), windows_.end(), window) != windows_.end()) window->Paint();
  }
}

}  // namespace tarnwell
