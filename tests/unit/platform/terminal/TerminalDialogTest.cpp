// The text-mode dialogs through a real pseudo-terminal (keys) and pipes (lines).

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "PipedTerminal.h"
#include "dmApplication/DialogDesigns.h"
#include "platform/terminal/TerminalDialogFactory.h"
#include "platform/terminal/TerminalProxyCredentialPrompt.h"
#include "platform/terminal/TerminalSession.h"

namespace tarnwell {
namespace {

using namespace std::chrono_literals;

// Runs the text-mode dialogs and line questions end to end, over a pseudo-terminal for keys and
// over pipes for whole lines, and checks the results, the text written and the terminal mode left
// behind. A blocking question holds the test's own thread, so a second thread waits for the prompt
// and then types or signals. That order matters, because input that came before a question is not
// taken as its answer. The download dialogs return from Show at once and move on only when the
// test pumps the session. The strings here are the cursor-up, line-start and erase-to-line-end
// controls that the terminal cases expect to find in the output.
const LineControl kXterm{"\x1b[A", "\r", "\x1b[K"};

// Compares the input, output and local flags and the control characters. The control flags and
// line speeds are left out, so a change there goes unnoticed.
bool SameMode(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

// A pseudo-terminal whose far side a thread reads; the test types into it.
class Pty {
 public:
  Pty() {
    // Wide enough that no text of the dialogs is broken.
    winsize size{};
    size.ws_col = 200;
    size.ws_row = 30;
    // A throw here leaves nothing to clean up: the destructor does not run for a half-built
    // object, and reader_ holds no thread yet.
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty failed");
    // Started in the body and not in an initialiser, because reader_ is declared before mutex_ and
    // screen_, which ReadAll uses. Here both are already constructed.
    reader_ = std::thread([this] { ReadAll(); });
  }
  // The slave has to close first, since the reader sits in a blocking read that ends only when no
  // slave descriptor is left open. Tests therefore declare the session after the Pty, so that it
  // is gone by then.
  ~Pty() {
    close(slave_);  // the reader then sees the end
    reader_.join();
    // Closed after the join, because until then the reader may still be reading from this
    // descriptor.
    close(master_);
  }
  Pty(const Pty&) = delete;
  Pty& operator=(const Pty&) = delete;

  int Slave() const { return slave_; }
  // Asks the slave for its mode at this moment, so a typist thread can record the mode while the
  // question is still waiting on the other thread.
  termios Mode() const {
    termios mode{};
    tcgetattr(slave_, &mode);
    return mode;
  }
  // Bytes written to the master pass through the terminal's line handling as keys would, so echo,
  // erase and line ends follow the mode in force when they are typed. Wait for the prompt first if
  // that mode matters.
  void Type(const std::string& keys) const {
    EXPECT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }
  // Waits (bounded, so a fault fails rather than hangs) until the screen shows text.
  bool WaitFor(const std::string& text) const {
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (std::chrono::steady_clock::now() < deadline) {
      // Searches everything shown since the start, not just what is new. Text that has already
      // appeared matches at once, so wait for something that only the awaited step writes.
      if (Screen().find(text) != std::string::npos) return true;
      std::this_thread::sleep_for(5ms);
    }
    return false;
  }
  // Returns a copy made under the lock, since the reader thread may append and move the buffer at
  // any moment.
  std::string Screen() const {
    const std::lock_guard lock(mutex_);
    return screen_;
  }
  // Waits until what was typed can be read on the slave side.
  void WaitReadable() const {
    // Gives up after 10 seconds without reporting it; the checks that follow then fail. In line
    // mode a terminal counts as readable only once a whole line has been typed.
    pollfd entry{slave_, POLLIN, 0};
    poll(&entry, 1, 10000);
  }

 private:
  void ReadAll() {
    char buffer[512];
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) return;
      // Locked only after the read has returned, so that Screen() is never held up while the
      // reader waits for output.
      const std::lock_guard lock(mutex_);
      screen_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  int master_ = -1;
  int slave_ = -1;
  std::thread reader_;
  mutable std::mutex mutex_;
  std::string screen_;
};

// Shows a modal dialog while a second thread answers once the prompt is up.
int AnswerOnPty(Pty& pty, TaskDialogSettings design, const std::string& keys) {
  TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
  TerminalDialogFactory factory(session);
  const auto dialog = factory.CreateTaskDialog(std::move(design));
  std::thread typist([&] {
    // Both dialog prompts end in these characters, as in "Your choice (1-3, Enter = 1): ". Typing
    // sooner would risk the keys being dropped as older than the question.
    if (pty.WaitFor("): ")) pty.Type(keys);
  });
  // Blocks until the question is answered, which is why the typist is already running.
  dialog->Show();
  typist.join();
  return dialog->ModalResult();
}

struct AnswerCase {
  const char* name;
  // A function rather than a stored design, so every case builds fresh settings that can be moved
  // into its dialog.
  TaskDialogSettings (*design)();
  std::string keys;
  int result;
  const char* echoed;  // the answer as written back, if any
};

TaskDialogSettings Exists() { return ExistsDialogDesign(); }
TaskDialogSettings Silent() { return SilentPromptDesign(); }

TEST(TerminalDialogTest, KeysAnswerTheQuestionsAndTheTerminalModeComesBack) {
  // In "x9\x1b[A2" the x and the 9 name no choice, the three bytes of the arrow key are swallowed
  // together, and 2 picks the second link. Had the arrow's first byte counted as Esc, the result
  // would be kResultCancel. For the silent prompt Esc and Ctrl+C differ: Esc presses No, while
  // Ctrl+C closes with kResultCancel.
  const AnswerCase cases[] = {
      {"exists: 2 redownloads", Exists, "2", kResultRedownload, "Redownload firmware file"},
      {"exists: Enter takes the focused first link", Exists, "\r", kResultRunExisting, "Run existing firmware file"},
      {"exists: Esc presses Cancel", Exists, "\x1b", kResultCancel, "Cancel"},
      {"exists: an arrow key is no Esc", Exists, "\x1b[B3", kResultCancel, "Cancel"},
      {"exists: other keys wait for a choice", Exists, "x9\x1b[A2", kResultRedownload, nullptr},
      {"exists: Ctrl+C closes", Exists, "\x03", kResultCancel, nullptr},
      {"exists: Ctrl+D closes", Exists, "\x04", kResultCancel, nullptr},
      {"silent: Enter is Yes", Silent, "\r", kResultYes, "Yes"},
      {"silent: n is No", Silent, "n", kResultNo, "No"},
      {"silent: Y is Yes", Silent, "Y", kResultYes, "Yes"},
      {"silent: Esc presses No", Silent, "\x1b", kResultNo, "No"},
      {"silent: Ctrl+C closes, not Yes", Silent, "\x03", kResultCancel, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    const termios before = pty.Mode();
    EXPECT_EQ(AnswerOnPty(pty, c.design(), c.keys), c.result);
    // By now AnswerOnPty has destroyed its dialog and session, so this checks the mode after both
    // are gone.
    EXPECT_TRUE(SameMode(before, pty.Mode())) << "terminal mode not restored";
    if (c.echoed != nullptr) {
      // Waits instead of looking once, because the reader thread may not have taken in the last
      // output yet.
      EXPECT_TRUE(pty.WaitFor(std::string("): ") + c.echoed)) << pty.Screen();
    }
  }
}

TEST(TerminalDialogTest, ExistsDialogShowsItsLinksWithNotes) {
  Pty pty;
  // The third link is Cancel, so its caption ends the last line. The terminal turns each newline
  // into a return and a newline, hence the "\r\n" here where the piped cases expect "\n".
  AnswerOnPty(pty, ExistsDialogDesign(), "3");
  EXPECT_TRUE(
      pty.WaitFor("Latest firmware already downloaded\r\n"
                  "There is already a copy of the latest firmware file downloaded. What would you like to do?\r\n"
                  "  1. Run existing firmware file\r\n"
                  "     Run the firmware file that already exists on your computer from the last update you ran.\r\n"
                  "  2. Redownload firmware file\r\n"
                  "     Redownload the latest firmware file, launching the file after download completes.\r\n"
                  "  3. Cancel\r\n"
                  "     Don't run or redownload the firmware file. Close the Tarnwell Updater.\r\n"
                  "Your choice (1-3, Enter = 1): Cancel"))
      << pty.Screen();
}

// Input from a pipe or file: one answer per line.
using test::Pipe;

TEST(TerminalDialogTest, LinesAnswerTheQuestions) {
  struct LineCase {
    const char* name;
    TaskDialogSettings (*design)();
    std::string input;
    int result;
    // How often the question must have been asked, counted by its prompt ending in the output.
    int prompts;
  };
  // For "7\nmaybe\n3\n" the 7 is beyond the three links and "maybe" is no caption, so each asks
  // again and the 3 answers the third prompt. An empty line and the end of input are kept apart:
  // the first takes the default, the second gives kResultCancel even where the default is Yes.
  const LineCase cases[] = {
      {"a number", Exists, "2\n", kResultRedownload, 1},
      {"an empty line takes the default", Exists, "\n", kResultRunExisting, 1},
      {"the end of input is Cancel", Exists, "", kResultCancel, 1},
      {"an unknown answer asks again", Exists, "7\nmaybe\n3\n", kResultCancel, 3},
      {"a caption", Exists, " Redownload Firmware File \r\n", kResultRedownload, 1},
      {"no", Silent, "no\n", kResultNo, 1},
      {"n without a line end", Silent, "n", kResultNo, 1},
      {"nothing: not a Yes", Silent, "", kResultCancel, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pipe input;
    Pipe output;
    ASSERT_EQ(write(input.WriteEnd(), c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
    // Without this the cases that have no line end would wait for more input forever. The few
    // bytes written above fit in the pipe, so writing them before anyone reads cannot block.
    input.CloseWrite();
    TerminalSession session(input.ReadEnd(), TerminalSession::Input::Lines, output.WriteEnd(), std::nullopt);
    const auto dialog = TerminalDialogFactory(session).CreateTaskDialog(c.design());
    dialog->Show();
    EXPECT_EQ(dialog->ModalResult(), c.result);
    const std::string text = output.Drain();
    std::size_t prompts = 0;
    for (auto at = text.find("): "); at != std::string::npos; at = text.find("): ", at + 1)) ++prompts;
    EXPECT_EQ(prompts, static_cast<std::size_t>(c.prompts)) << text;
  }
}

// SIGINT (Ctrl+C where the input is no terminal) closes the question instead
// of ending the process.
TEST(TerminalDialogTest, AnInterruptWhileReadingALineClosesTheQuestion) {
  // A test run may inherit SIGINT ignored (a background job), which the
  // dialogs respect; this test needs it live.
  struct sigaction live {};
  live.sa_handler = SIG_DFL;
  struct sigaction inherited {};
  // Also keeps the inherited setting, which the last line of the test puts back. The default set
  // here is what the interrupter compares against to see that the dialog has installed its own
  // handler.
  sigaction(SIGINT, &live, &inherited);
  Pipe input;
  Pipe output;
  TerminalSession session(input.ReadEnd(), TerminalSession::Input::Lines, output.WriteEnd(), std::nullopt);
  const auto prompt = TerminalDialogFactory(session).CreateTaskDialog(SilentPromptDesign());
  // Taken on the test's thread so that the signal goes to the thread blocked in the question and
  // not to the interrupter.
  const pthread_t reader = pthread_self();
  std::thread interrupter([&] {
    // The handler is installed once the prompt waits; until then keep trying.
    for (int i = 0; i < 1000; ++i) {
      struct sigaction current {};
      // With no new action given, this only reads the current one.
      sigaction(SIGINT, nullptr, &current);
      if (current.sa_handler != SIG_DFL) {
        // Sent only once a handler is in place, since under the default action SIGINT would end
        // the whole test process.
        pthread_kill(reader, SIGINT);
        return;
      }
      std::this_thread::sleep_for(10ms);
    }
    input.CloseWrite();  // no handler came: end the wait, and the test fails below
  });
  prompt->Show();
  interrupter.join();
  EXPECT_EQ(prompt->ModalResult(), kResultCancel);
  struct sigaction after {};
  // Has to be read before the inherited setting is put back, or it would show that one instead of
  // what the dialog left.
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, SIG_DFL) << "the interrupt handler outlived the question";
  sigaction(SIGINT, &inherited, nullptr);
}

// Typed text: the terminal's own line editing and echo while typing, Ctrl+C
// and Ctrl+D as "no answer", and the mode back as it was afterwards.
TEST(TerminalDialogTest, AskLineReadsTypedTextEchoedAndEditable) {
  struct TypedCase {
    const char* name;
    std::string keys;
    // None means the question was given up, which is not the same as an empty string, the answer
    // of an empty line.
    std::optional<std::string> answer;
    const char* echoed;
  };
  // In the erase case the terminal itself removes the x: it echoes backspace, blank, backspace,
  // and the line read is "Ada". The return key arrives as a line end.
  const TypedCase cases[] = {
      {"a line", "Ada Lovelace\r", "Ada Lovelace", "Name: Ada Lovelace\r\n"},
      {"erase edits the line",
       "Adx\x7f"
       "a\r",
       "Ada", "Name: Adx\b \ba\r\n"},
      {"an empty line", "\r", "", "Name: \r\n"},
      {"Ctrl+C after text gives nothing", "Ad\x03", std::nullopt, "Name: Ad"},
      {"Ctrl+D on an empty line gives nothing", "\x04", std::nullopt, "Name: \r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    const termios before = pty.Mode();
    TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
    // Atomic because the typist polls it while the test's thread sets it. The mode in typing needs
    // no such care, as it is read only after the join.
    std::atomic<bool> answered = false;
    termios typing{};
    std::thread typist([&] {
      if (!pty.WaitFor("Name: ")) return;
      // Recorded before any key is sent, so the question must have set its mode by the time its
      // prompt appears.
      typing = pty.Mode();
      pty.Type(c.keys);
      // A line that never ends would hang the test: end it, and the answer is wrong.
      for (int i = 0; i < 1000 && !answered; ++i) std::this_thread::sleep_for(10ms);
      if (!answered) pty.Type("\n");
    });
    const auto answer = session.AskLine("Name: ");
    // Set before the join; otherwise the typist would sleep out its 10 seconds and then type a
    // stray newline.
    answered = true;
    typist.join();
    EXPECT_EQ(answer, c.answer);
    EXPECT_TRUE(pty.WaitFor(c.echoed)) << pty.Screen();
    EXPECT_TRUE((typing.c_lflag & ICANON) != 0 && (typing.c_lflag & ECHO) != 0) << "not typed as a line";
    EXPECT_EQ(typing.c_lflag & ISIG, 0u) << "Ctrl+C would signal the whole foreground group";
    EXPECT_TRUE(SameMode(before, pty.Mode())) << "terminal mode not restored";
  }
}

// Keys that arrived before a question, a terminal's reply to earlier text
// among them, are no answer to it.
TEST(TerminalDialogTest, WhatArrivedBeforeTheQuestionIsNoAnswer) {
  Pty pty;
  TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
  // A terminal's reply to a query for its background colour, followed by a complete line. If
  // either were kept, the answer would not be "Ada".
  pty.Type("\x1b]11;rgb:ffff/ffff/ffff\x1b\\evil\n");
  // Makes sure those bytes are waiting before the question starts; arriving later, they would be a
  // real answer.
  pty.WaitReadable();
  std::thread typist([&] {
    if (pty.WaitFor("Name: ")) pty.Type("Ada\n");
  });
  const auto answer = session.AskLine("Name: ");
  typist.join();
  EXPECT_EQ(answer, "Ada");
}

TEST(TerminalDialogTest, UnattendedQuestionsCloseUnansweredAndSaySo) {
  Pipe output;
  TerminalSession session(-1, TerminalSession::Input::None, output.WriteEnd(), std::nullopt);
  const auto prompt = TerminalDialogFactory(session).CreateTaskDialog(SilentPromptDesign());
  prompt->Show();
  // Unattended, the question must not fall back on its default, which is Yes and would start a
  // download nobody asked for.
  EXPECT_EQ(prompt->ModalResult(), kResultCancel);
  const std::string text = output.Drain();
  EXPECT_NE(text.find("A new firmware update is available for your Dolvin product. Would you like to download it now?"),
            std::string::npos);
  EXPECT_NE(text.find("left unanswered"), std::string::npos) << text;
}

// One refresh of the workflow: new texts and bar, a pump, an invalidation,
// and the ticks that pump between refreshes.
void Refresh(TaskDialog& dialog, TerminalSession& session, int percent, const std::string& remaining) {
  dialog.SetExpandoLines("Time remaining: " + remaining);
  dialog.AdvanceProgress(percent, 0);
  session.PumpMessages();
  // A full bar may already have closed the dialog in the pump above, so the window is redrawn only
  // while it still exists.
  if (dialog.ModalResult() != kResultCancel && dialog.WindowExists()) dialog.InvalidateWindow();
  // These must add no output when nothing has changed; the plain-output test counts on exactly one
  // line per refresh.
  for (int tick = 0; tick < 3; ++tick) session.PumpMessages();
}

TEST(TerminalDialogTest, PlainOutputGetsOneProgressLinePerRefresh) {
  Pipe output;
  TerminalSession session(-1, TerminalSession::Input::None, output.WriteEnd(), std::nullopt);
  const auto dialog =
      TerminalDialogFactory(session).CreateTaskDialog(DownloadDialogDesign("http://h/fw_downloads.aspx"));
  int closes = 0;
  dialog->OnDialogClose = [&](TaskDialog&) { ++closes; };
  dialog->Show();
  // The result that stands if the dialog closes by itself. A cancel replaces it with
  // kResultCancel, so the two endings can be told apart.
  dialog->SetModalResult(kResultSelfClosed);
  Refresh(*dialog, session, 10, "9 seconds");
  Refresh(*dialog, session, 55, "4 seconds");
  // Reaching the end closes the dialog by itself, with a full bar.
  Refresh(*dialog, session, 100, "1 second");
  EXPECT_EQ(dialog->ModalResult(), kResultSelfClosed);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(dialog->WindowExists());

  const std::string text = output.Drain();
  // The bar has 24 cells, filled rounding down: 10% is 2.4 and shows 2, 55% is 13.2 and shows 13.
  // The first line comes from Show, before any refresh.
  const std::string progress =
      "[------------------------]   0%  Estimated time remaining: unknown\n"
      "[##----------------------]  10%  Time remaining: 9 seconds\n"
      "[#############-----------]  55%  Time remaining: 4 seconds\n"
      "[########################] 100%  Time remaining: 1 second\n";
  EXPECT_NE(text.find("Downloading Firmware\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Click here (http://h/fw_downloads.aspx) to visit our downloads page.\n"), std::string::npos);
  // Compares the end of the output, so an extra or repeated progress line fails too. The min keeps
  // substr in range when the output is shorter than expected.
  EXPECT_EQ(text.substr(text.size() - std::min(text.size(), progress.size())), progress) << text;
}

TEST(TerminalDialogTest, EscDuringADownloadCancelsButAnArrowKeyDoesNot) {
  Pty pty;
  const termios before = pty.Mode();
  TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
  const auto dialog =
      TerminalDialogFactory(session).CreateTaskDialog(DownloadDialogDesign("http://h/fw_downloads.aspx"));
  int closes = 0;
  dialog->OnDialogClose = [&](TaskDialog&) { ++closes; };
  dialog->Show();
  dialog->SetModalResult(kResultSelfClosed);
  ASSERT_TRUE(pty.WaitFor("Esc or Ctrl+C: Cancel Download\r\n"));

  // An arrow key starts with the same byte as Esc, so this checks that the whole sequence is read
  // as one key.
  pty.Type("\x1b[A");
  // Without this wait the pump could run before the key arrives, and the check would pass or fail
  // by chance.
  pty.WaitReadable();
  Refresh(*dialog, session, 40, "2 seconds");
  EXPECT_TRUE(dialog->WindowExists());
  // Up one line, back to its start, the new bar, then erase what is left of the old text: the
  // progress line is rewritten in place. Here the bar has 30 cells, so 40% fills 12.
  EXPECT_TRUE(pty.WaitFor("\x1b[A\r[############------------------]  40%  Time remaining: 2 seconds\x1b[K\r\n"))
      << pty.Screen();

  pty.Type("\x1b");
  pty.WaitReadable();
  session.PumpMessages();
  EXPECT_EQ(dialog->ModalResult(), kResultCancel);
  EXPECT_EQ(closes, 1);
  EXPECT_FALSE(dialog->WindowExists());
  // The dialog and session are both still alive here, so it is the cancel itself that must restore
  // the mode, not a destructor.
  EXPECT_TRUE(SameMode(before, pty.Mode())) << "terminal mode not restored after the cancel";
}

// While the download waits to try again, its line says so in place of the
// time, with the bar where it was; the time comes back after, and Esc answers
// all along.
TEST(TerminalDialogTest, TheWaitBeforeARetryShowsOnTheBarsLineAndEscStillCancels) {
  Pty pty;
  TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
  // Kept const and copied into the dialog, so its original content is still there to put back when
  // the wait is over.
  const TaskDialogSettings design = DownloadDialogDesign("http://h/fw_downloads.aspx");
  const auto dialog = TerminalDialogFactory(session).CreateTaskDialog(design);
  dialog->Show();
  dialog->SetModalResult(kResultSelfClosed);
  Refresh(*dialog, session, 40, "2 seconds");

  dialog->SetContent("Connection lost. Trying again in 8 seconds...");
  session.PumpMessages();
  EXPECT_TRUE(
      pty.WaitFor("\r[############------------------]  40%  Connection lost. Trying again in 8 seconds...\x1b[K"))
      << pty.Screen();
  dialog->SetContent(design.Content);
  session.PumpMessages();
  EXPECT_TRUE(pty.WaitFor("\x1b[A\r[############------------------]  40%  Time remaining: 2 seconds\x1b[K\r\n\x1b[A"))
      << pty.Screen();

  dialog->SetContent("Connection lost. Trying again in 7 seconds...");
  // Typed while the new message has not been drawn yet, so a single pump has to deal with both the
  // changed text and the key.
  pty.Type("\x1b");
  pty.WaitReadable();
  session.PumpMessages();
  EXPECT_EQ(dialog->ModalResult(), kResultCancel);
  EXPECT_FALSE(dialog->WindowExists());
}

// A failure mid-download releases the dialog without a close: the terminal's
// mode still comes back.
TEST(TerminalDialogTest, ReleasingAShownDownloadDialogRestoresTheTerminal) {
  Pty pty;
  const termios before = pty.Mode();
  TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
  int closes = 0;
  {
    const auto dialog = TerminalDialogFactory(session).CreateTaskDialog(DownloadDialogDesign("http://h/p"));
    dialog->OnDialogClose = [&](TaskDialog&) { ++closes; };
    dialog->Show();
    // Shows that the dialog really did change the mode; without this the comparison at the end
    // would prove nothing.
    EXPECT_FALSE(SameMode(before, pty.Mode())) << "keys are read unechoed while the dialog is up";
  }
  // Destroying the dialog must not report a close, as nobody answered it. The session outlives the
  // inner scope, so the restored mode checked next is the dialog's own doing.
  EXPECT_EQ(closes, 0);
  EXPECT_TRUE(SameMode(before, pty.Mode()));
}

// The proxy's question: the name echoed, the password not, and neither the
// password nor anything of it on the screen. Nothing here prints the screen.
TEST(TerminalDialogTest, ProxyQuestionTypedOnATerminalNeverShowsThePassword) {
  struct TypedCase {
    const char* name;
    ProxyCredentialsRequest request;
    std::string userKeys;
    std::string passwordKeys;
    std::string rememberKeys;
    std::optional<std::string> user;  // none: cancelled
    bool remember;
  };
  const std::string password = TARNWELL_TEST_PROXY_PASSWORD;
  const ProxyServerKey proxy{"gateway.corp.example", 3128};
  const TypedCase cases[] = {
      {"first time, remembered",
       {proxy, "", false, false},
       TARNWELL_TEST_PROXY_USER "\r",
       password + "\r",
       "y\r",
       TARNWELL_TEST_PROXY_USER,
       true},
      {"asked again, Enter keeps the name and the Remember shown",
       {proxy, "ada", true, true},
       "\r",
       password + "\r",
       "\r",
       "ada",
       true},
      {"Ctrl+C at the password", {proxy, "ada", false, true}, "\r", "Pr0\x03", "", std::nullopt, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Pty pty;
    const termios before = pty.Mode();
    TerminalSession session(pty.Slave(), TerminalSession::Input::Keys, pty.Slave(), kXterm);
    TerminalProxyCredentialPrompt prompt(session);
    termios atPassword{};
    std::thread typist([&] {
      if (!pty.WaitFor("User name")) return;
      pty.Type(c.userKeys);
      if (!pty.WaitFor("Password (not shown): ")) return;
      // Taken once the prompt is up and before the first key, so echo must already be off when the
      // password is asked for.
      atPassword = pty.Mode();
      pty.Type(c.passwordKeys);
      // A cancelled question never gets as far as Remember, so the typist stops here instead of
      // waiting 10 seconds for it.
      if (!c.user || !pty.WaitFor("Remember them? ")) return;
      pty.Type(c.rememberKeys);
    });
    const auto answer = prompt.Ask(c.request);
    // Joined before the assertion below, which leaves the test when it fails: destroying a thread
    // that is still joinable would end the process.
    typist.join();
    ASSERT_EQ(answer.has_value(), c.user.has_value());
    const std::string screen = pty.Screen();
    EXPECT_NE(screen.find("gateway.corp.example:3128 asks for a user name and password."), std::string::npos);
    // The cancelled case types exactly these characters before Ctrl+C, so a password given up
    // halfway is checked as well.
    EXPECT_EQ(screen.find("Pr0"), std::string::npos) << "the password was echoed";
    EXPECT_EQ(atPassword.c_lflag & ECHO, 0u);
    EXPECT_TRUE(SameMode(before, pty.Mode())) << "terminal mode not restored";
    if (!answer) continue;
    EXPECT_EQ(answer->credentials.userName, *c.user);
    // Compared inside EXPECT_TRUE, so that a failure reports only false and does not print the two
    // values.
    EXPECT_TRUE(answer->credentials.password == Secret(password));
    EXPECT_EQ(answer->remember, c.remember);
    // The notice about refused credentials must appear when the request says so, and must be
    // absent otherwise.
    EXPECT_EQ(c.request.lastRefused, screen.find("did not accept the last ones") != std::string::npos);
  }
}

TEST(TerminalDialogTest, ProxyQuestionAnsweredThroughAPipe) {
  const std::string password = TARNWELL_TEST_PROXY_PASSWORD;
  // One line for each question in turn: name, password, remember. The first Ask uses up all three,
  // which leaves the second one at the end of the input.
  test::PipedTerminal terminal(std::string(TARNWELL_TEST_PROXY_USER) + "\n" + password + "\nno\n");
  TerminalProxyCredentialPrompt prompt(terminal.Session());
  const auto answer = prompt.Ask({{"gateway", 8080}, "", true, false});
  ASSERT_TRUE(answer.has_value());
  EXPECT_EQ(answer->credentials.userName, TARNWELL_TEST_PROXY_USER);
  EXPECT_TRUE(answer->credentials.password == Secret(password));
  EXPECT_FALSE(answer->remember);
  EXPECT_EQ(terminal.Shown().find(password), std::string::npos) << "the password was written out";
  // The end of the input is a cancel.
  EXPECT_FALSE(prompt.Ask({{"gateway", 8080}, "", false, false}).has_value());
}

}  // namespace
}  // namespace tarnwell
