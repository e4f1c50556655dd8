// Every native dialog of the program and of its crash handler, shown alone
// on the display under the system's own input and accessibility layer: what
// each key gives, what a screen reader is told, and the one icon of its
// picture, which is kept with the artefacts.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>
#include <oleacc.h>
#include <wrl/client.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "DialogKeys.h"
#include "WindowReading.h"
#include "crashhandler/mail/ContactMemory.h"
#include "crashhandler/win32/ContactFormWindow.h"
#include "crashhandler/win32/CrashBox.h"
#include "crashhandler/win32/DetailsFormWindow.h"
#include "crashhandler/win32/ErrorBoxes.h"
#include "crashhandler/win32/PleaseWaitBox.h"
#include "crashhandler/win32/ScrShotFormWindow.h"
#include "crashhandler/win32/ScreenImage.h"
#include "crashhandler/win32/SendProgressWindow.h"
#include "dmApplication/DialogDesigns.h"
#include "platform/win32/ComApartment.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32DialogFactory.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/Win32TaskDialog.h"

namespace tarnwell::test {
namespace {

using Drive = std::function<void(HWND)>;

// One dialog, shown until it closes; drive runs once its window is on screen
// and idle, and must close it (Close) if the keys did not.
class Subject {
 public:
  // MakeSubject hands subjects out as pointers to this base, so they are deleted through it.
  virtual ~Subject() = default;
  // Returns only once the dialog is gone. Callers rely on that: their drives capture locals by
  // reference, and they read Result() afterwards.
  virtual void Run(const Drive& drive) = 0;
  // What the dialog ended with, once closed.
  virtual std::string Result() const { return {}; }
  // Posted, not sent, so that the window closes from its message loop after the drive has
  // returned, and not underneath it.
  virtual void Close(HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }
};

// Runs a task dialog in either of its two ways. A modal one keeps its own loop inside Show(), so
// the drive must be scheduled beforehand; one that is not modal returns from Show() at once, and
// this class handles the messages until the window is hidden.
class TaskSubject : public Subject {
 public:
  explicit TaskSubject(std::unique_ptr<TaskDialog> dialog) : dialog_(std::move(dialog)) {}
  void Run(const Drive& drive) override {
    if (dialog_->Settings().Modal) {
      WhenShown(drive);
      dialog_->Show();
      return;
    }
    dialog_->Show();
    dialog_->SetModalResult(0);  // as the workflow does
    // These two values turn up again in the reader's table, as "25%" and as the line "Time
    // remaining: 7 seconds".
    dialog_->SetProgressPosition(25);
    dialog_->SetExpandoLines("Time remaining: 7 seconds");
    // The cast is to a reference, so a dialog of another class throws std::bad_cast here and does
    // not lead to a null pointer.
    const HWND window = dynamic_cast<Win32TaskDialog&>(*dialog_).Window();
    // Without this flag the wait below could end before the drive had run, since a window not yet
    // on screen counts as invisible too. It is set before the drive starts, because the drive may
    // itself close the window.
    bool driven = false;
    WhenShown(
        [&](HWND) {
          driven = true;
          drive(window);
        },
        window);
    PumpUntil([&] { return driven && !::IsWindowVisible(window); });
  }
  std::string Result() const override { return "result " + std::to_string(dialog_->ModalResult()); }

 private:
  std::unique_ptr<TaskDialog> dialog_;
};

// The boxes watch the failing program and close once it ends: here it never does.
class BoxSubject : public Subject {
 public:
  // A manual-reset event that nothing sets takes the place of the program's process handle. A
  // process handle becomes signalled when its process ends, so to the box this looks like a
  // program that keeps running.
  explicit BoxSubject(bool full) : full_(full), program_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  void Run(const Drive& drive) override {
    // The box calls this itself, because its window does not exist yet when Run starts.
    const auto shown = [&] { WhenShown(drive); };
    if (!full_) {
      RunSimpleBox("tarnwell-updater", "Field is read-only", program_.get(), shown);
      // The simple box has no choice to report: result_ stays empty, and Typed() then says just
      // "closed".
      return;
    }
    switch (RunErrorBox("tarnwell-updater", "HTTP/1.1 500 Internal Server Error", "the report", nullptr,
                        program_.get(), shown)) {
      case UserChoice::Restart: result_ = "Restart"; break;
      case UserChoice::Close: result_ = "Close"; break;
      default: result_ = "Continue"; break;
    }
  }
  std::string Result() const override { return result_; }

 private:
  bool full_;
  UniqueHandle program_;
  std::string result_;
};

// It never takes the keyboard and has nothing to press: only its end closes it.
class WaitBoxSubject : public Subject {
 public:
  void Run(const Drive& drive) override {
    CrashBox box(WaitBoxContent(), [](int) { return false; });
    // Close() reaches the box through this pointer. The box is a local, so the pointer holds only
    // while Run() is under way, which is when the drive is called.
    box_ = &box;
    box.Show();
    // The window is named here because WhenShown would otherwise look for the thread's active
    // window, and this box never becomes that.
    WhenShown(drive, box.Window());
    box.Run();
    box_ = nullptr;
  }
  void Close(HWND) override { box_->EndFromAnyThread(0); }

 private:
  CrashBox* box_ = nullptr;
};

// Sending holds at its second stage until the dialog is to close.
class SendProgressSubject : public Subject {
 public:
  // Manual-reset, so that the release holds even if Close() comes before the sending has begun to
  // wait for it.
  SendProgressSubject() : release_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
  void Run(const Drive& drive) override {
    WhenShown([&](HWND window) {
      // The drive starts only once the second stage's text is in the window. Keys and readers
      // therefore meet the same state in every run, however quickly the stages follow each other.
      PumpUntil([&] { return WindowTextWide(::GetDlgItem(window, 100)) == L"Connecting to server..."; });
      drive(window);
    });
    RunWithSendProgress(nullptr, [&](const StageReport& report) {
      // After this report the sending stays in the wait below until Close() sets the event.
      // Returning true then ends the sending, and with it the dialog.
      report(SendStage::Connecting);
      ::WaitForSingleObject(release_.get(), INFINITE);
      return true;
    });
  }
  // The dialog goes when its work ends, so this lets the work finish instead of posting WM_CLOSE
  // as the base class does.
  void Close(HWND) override { ::SetEvent(release_.get()); }

 private:
  UniqueHandle release_;
};

// The switch has no default, so a compiler can warn when a new result is added. Cancel leaves the
// switch for the return at the end, which keeps every path returning a text.
const char* FormResultText(AssistantFormWindow::Result result) {
  switch (result) {
    case AssistantFormWindow::Result::Continue: return "Continue";
    case AssistantFormWindow::Result::Skip: return "Skip";
    case AssistantFormWindow::Result::Cancel: break;
  }
  return "Cancel";
}

// MakeSubject spells Args out and does not let them be deduced. That keeps const ContactMemory& a
// reference, so the form is given kNoMemory itself, while const char* and ScreenImage are passed
// by value.
template <typename Form, typename... Args>
class FormSubject : public Subject {
 public:
  explicit FormSubject(Args... args) : form_(args...) {}
  void Run(const Drive& drive) override {
    // Scheduled before form_.Run, which returns only with the form's result.
    WhenShown(drive);
    result_ = FormResultText(form_.Run(nullptr));
  }
  std::string Result() const override { return result_; }

 private:
  Form form_;
  std::string result_;
};

// The pixel count has to match the size: 64 by 48 needs 3072 entries, all of one value here.
ScreenImage SampleScreenshot() {
  ScreenImage image;
  image.width = 64;
  image.height = 48;
  image.pixels.assign(64 * 48, 0x008B8B);
  return image;
}

// Contact forms receive this by reference, so it has to outlive each of them; at namespace scope
// it does.
const ContactMemory kNoMemory{std::filesystem::path()};
constexpr char kAssistant[] = "Send Assistant";

// Builds a new dialog for a table row on each call, so no row sees what an earlier one typed or
// chose. An unknown name fails the test and gives null, which the callers check so that the other
// rows still run. The local factory is gone on return, while the dialog it made lives on in the
// subject.
std::unique_ptr<Subject> MakeSubject(const std::string& name) {
  Win32DialogFactory factory;
  if (name == "download") {
    return std::make_unique<TaskSubject>(
        factory.CreateTaskDialog(DownloadDialogDesign(DownloadsPageUrl("http://127.0.0.1:8080/downloads/getfile.aspx?md5="))));
  }
  if (name == "exists") return std::make_unique<TaskSubject>(factory.CreateTaskDialog(ExistsDialogDesign()));
  if (name == "silent") return std::make_unique<TaskSubject>(factory.CreateTaskDialog(SilentPromptDesign()));
  // Where the system has no task dialog of its own to ask with.
  if (name == "silent, own window") return std::make_unique<TaskSubject>(std::make_unique<Win32TaskDialog>(SilentPromptDesign()));
  if (name == "running") return std::make_unique<TaskSubject>(factory.CreateTaskDialog(AlreadyRunningDesign()));
  if (name == "full box") return std::make_unique<BoxSubject>(true);
  if (name == "simple box") return std::make_unique<BoxSubject>(false);
  if (name == "wait box") return std::make_unique<WaitBoxSubject>();
  if (name == "send progress") return std::make_unique<SendProgressSubject>();
  if (name == "contact form") {
    return std::make_unique<FormSubject<ContactFormWindow, const char*, const ContactMemory&>>(kAssistant, kNoMemory);
  }
  if (name == "details form") return std::make_unique<FormSubject<DetailsFormWindow, const char*>>(kAssistant);
  if (name == "screenshot form") {
    return std::make_unique<FormSubject<ScrShotFormWindow, const char*, ScreenImage>>(kAssistant, SampleScreenshot());
  }
  ADD_FAILURE() << "no dialog " << name;
  return nullptr;
}

// The keys' outcome: the window's result once closed, else where the focus
// is and what Enter would press.
std::string Typed(const std::string& dialog, const std::string& keys) {
  // Either the keys close the dialog, and its result is the outcome, or it is still there when the
  // last key has been handled. In that case the end callback notes focus and default button and
  // closes it. A non-empty open therefore tells the two cases apart.
  const std::unique_ptr<Subject> subject = MakeSubject(dialog);
  if (!subject) return {};
  std::string open;
  subject->Run([&](HWND window) {
    // TypeKeys returns as soon as the keys are sent, and the callback runs later from the message
    // loop. By then the drive's parameter is gone, so window is captured by value; open and
    // subject belong to the outer function and may be captured by reference.
    TypeKeys(keys, [&, window] {
      // A dialog that has ended may be destroyed or merely hidden, so both are asked. Nothing is
      // noted then, and the result is used.
      if (!::IsWindow(window) || !::IsWindowVisible(window)) return;
      open = "open, focus " + FocusedName(window) + "; default " + DefaultsOf(window);
      subject->Close(window);
    });
  });
  // When a key closed the dialog, the end key may still be on its way. Its callback refers to open
  // and subject, so it must have run before this function returns; the next TypeKeys would also
  // fail on a typing left unfinished.
  FinishTyping();
  if (!open.empty()) return open;
  const std::string result = subject->Result();
  return result.empty() ? "closed" : "closed, " + result;
}

struct KeyRow {
  const char* dialog;
  const char* keys;
  const char* outcome;
};

// Each row pins one path through a dialog, written as Typed() words it. The "silent" design is
// tried both as the factory makes it and in the program's own window, since they differ: Escape
// gives 2 in the first and 7 in the second.
TEST(EveryDialog, WhatEachKeyGives) {
  // The rows also fix how the focus moves. In "exists" the arrows stop at the ends: "Down Down
  // Down Up Return" goes to Redownload, to Cancel, stays there, and comes back up to Redownload,
  // which is 4. Tab goes round instead: "download" has three stops, so three Tabs, or three
  // Shift+Tabs, end on Cancel Download again. In "details form" Return belongs to the text field,
  // so the form goes on only after a Tab to Continue.
  const KeyRow rows[] = {
      {"download", "Return", "closed, result 2"},
      {"download", "Escape", "closed, result 2"},
      {"download", "Alt+F4", "closed, result 2"},
      {"download", "Shift+Tab Return", "open, focus Less information expanded; default Less information"},
      {"download", "Shift+Tab Space Space", "open, focus More information; default More information"},
      {"download", "Tab", "open, focus Click here to visit our downloads page.; default none"},
      {"download", "Tab Tab Tab", "open, focus   Cancel Download  ; default   Cancel Download  "},
      {"download", "Shift+Tab Shift+Tab Shift+Tab", "open, focus   Cancel Download  ; default   Cancel Download  "},
      {"exists", "Return", "closed, result 1"},
      {"exists", "Space", "closed, result 1"},
      {"exists", "Down Return", "closed, result 4"},
      {"exists", "Down Down Return", "closed, result 2"},
      {"exists", "Down Down Down Up Return", "closed, result 4"},
      {"exists", "Up Return", "closed, result 1"},
      {"exists", "Tab Tab Shift+Tab Return", "closed, result 4"},
      {"exists", "Down Down", "open, focus Cancel; default Cancel"},
      {"exists", "Escape", "closed, result 2"},
      {"exists", "Alt+F4", "closed, result 2"},
      {"silent", "Return", "closed, result 6"},
      {"silent", "Alt+N", "closed, result 7"},
      {"silent", "Alt+Y", "closed, result 6"},
      {"silent", "Tab Return", "closed, result 7"},
      {"silent", "Escape", "closed, result 2"},
      {"silent, own window", "Return", "closed, result 6"},
      {"silent, own window", "Alt+N", "closed, result 7"},
      {"silent, own window", "Tab Return", "closed, result 7"},
      {"silent, own window", "Escape", "closed, result 7"},
      {"silent, own window", "Tab", "open, focus No; default No"},
      {"running", "Return", "closed, result 1"},
      {"running", "Escape", "closed, result 2"},
      {"full box", "Return", "closed, Continue"},
      {"full box", "Escape", "closed, Continue"},
      {"full box", "Alt+F4", "closed, Continue"},
      {"full box", "Tab Return", "closed, Restart"},
      {"full box", "Tab Tab Return", "closed, Close"},
      {"full box", "Shift+Tab Return", "open, focus Show Bug Report; default Show Bug Report"},
      {"full box", "Tab Tab Tab", "open, focus Mail Bug Report; default Mail Bug Report"},
      {"simple box", "Return", "closed"},
      {"simple box", "Alt+O", "closed"},
      {"simple box", "Escape", "closed"},
      {"wait box", "Escape", "open, focus none; default none"},
      {"send progress", "Escape", "open, focus Connecting to server...; default none"},
      {"send progress", "Return", "open, focus Connecting to server...; default none"},
      {"contact form", "Return", "open, focus Your Name:; default Continue"},
      {"contact form", "Tab \"ada@example.org\" Return", "closed, Continue"},
      {"contact form", "Shift+Tab Return", "closed, Cancel"},
      {"contact form", "Tab Tab Space", "open, focus Remember; default Continue"},
      {"contact form", "Escape", "closed, Cancel"},
      {"details form", "\"It hung\" Return", "open, focus Situation during which the error occurred:; default Continue"},
      {"details form", "\"It hung\" Tab Return", "closed, Continue"},
      {"details form", "\"It hung\" Tab Tab Return", "closed, Skip"},
      {"details form", "Escape", "closed, Cancel"},
      {"screenshot form", "Return", "closed, Continue"},
      {"screenshot form", "Tab Return", "closed, Cancel"},
      {"screenshot form", "Tab Tab Space Return", "closed, Continue"},
      {"screenshot form", "Escape", "closed, Cancel"},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(std::string(row.dialog) + ": " + row.keys);
    // An EXPECT, so that one wrong row does not keep the rest from being tried.
    EXPECT_EQ(Typed(row.dialog, row.keys), row.outcome);
  }
}

// heard has one line per element, in the fields role, name, description, state and value. It is a
// std::string because the rows are put together with texts from the dialog designs.
struct HeardRow {
  const char* dialog;
  std::string heard;
};

// The system's own task dialog answers readers itself; what it says is the
// system's (this system's layer says "client" of every control).
TEST(EveryDialog, WhatAScreenReaderIsTold) {
  // Taken from the designs, so a change of wording needs no change here. The design is built with
  // an empty address and the subject's dialog with a real one, so this holds only while Content
  // does not depend on the address.
  const std::string download = DownloadDialogDesign("").Content;
  const std::string exists = ExistsDialogDesign().Content;
  const std::string silent = SilentPromptDesign().Content;
  const HeardRow rows[] = {
      {"download",
       "dialog | Tarnwell Updater | " + download + " |  | \n"
       "graphic |  |  |  | \n"
       "static text | Downloading Firmware |  |  | \n"
       "static text | " + download + " |  |  | \n"
       "progress bar | Downloading Firmware |  |  | 25%\n"
       "push button | More information |  | collapsed | \n"
       "static text | Time remaining: 7 seconds |  | invisible | \n"
       "push button |   Cancel Download   |  | focused default | \n"
       "link | Click here to visit our downloads page. |  |  | \n"},
      {"exists",
       "dialog | Tarnwell Updater | " + exists + " |  | \n"
       "graphic |  |  |  | \n"
       "static text | Latest firmware already downloaded |  |  | \n"
       "static text | " + exists + " |  |  | \n"
       "push button | Run existing firmware file | Run the firmware file that already exists on your computer from the "
       "last update you ran. | focused default | \n"
       "push button | Redownload firmware file | Redownload the latest firmware file, launching the file after download "
       "completes. |  | \n"
       "push button | Cancel | Don't run or redownload the firmware file. Close the Tarnwell Updater. |  | \n"},
      {"silent",
       "client | Information |  |  | \n"
       "client |  |  |  | \n"
       "client |  |  |  | \n"
       "client | " + silent + " |  |  | \n"
       "client | Yes |  | focused | \n"
       "client | No |  |  | \n"},
      {"silent, own window",
       "dialog | Information | " + silent + " |  | \n"
       "graphic |  |  |  | \n"
       "static text | " + silent + " |  |  | \n"
       "push button | Yes |  | focused default | \n"
       "push button | No |  |  | \n"},
      {"running",
       "client | Tarnwell Updater |  |  | \n"
       "client |  |  |  | \n"
       "client |  |  |  | \n"
       "client | An update check is already running. |  |  | \n"
       "client | OK |  | focused | \n"},
      {"full box",
       "dialog | tarnwell-updater | HTTP/1.1 500 Internal Server Error |  | \n"
       "static text | HTTP/1.1 500 Internal Server Error |  |  | \n"
       "push button | Mail Bug Report |  |  | \n"
       "push button | Save Bug Report |  |  | \n"
       "push button | Show Bug Report |  |  | \n"
       "push button | Continue Application |  | focused default | \n"
       "push button | Restart Application |  |  | \n"
       "push button | Close Application |  |  | \n"
       "text | Bug Report |  | read only invisible | the report\n"},
      {"simple box",
       "dialog | tarnwell-updater | Field is read-only |  | \n"
       "static text | Field is read-only |  |  | \n"
       "push button | OK |  | focused default | \n"},
      {"wait box",
       "dialog | Information | Please wait a moment... |  | \n"
       "static text | Please wait a moment... |  |  | \n"},
      {"send progress",
       "dialog | Sending bug report... | Connecting to server... |  | \n"
       "static text | Connecting to server... |  | focused | \n"},
      {"contact form",
       "dialog | Send Assistant |  |  | \n"
       "static text | Contact Information |  |  | \n"
       "static text | Your Name: |  |  | \n"
       "text | Your Name: |  | focused | \n"
       "static text | Your Email Address: |  |  | \n"
       "text | Your Email Address: |  |  | \n"
       "check button | Remember |  |  | \n"
       "push button | Continue |  | unavailable default | \n"
       "push button | Skip |  | unavailable | \n"
       "push button | Cancel |  |  | \n"},
      {"details form",
       "dialog | Send Assistant |  |  | \n"
       "static text | Error Details |  |  | \n"
       "static text | Situation during which the error occurred: |  |  | \n"
       "text | Situation during which the error occurred: |  | focused | \n"
       "push button | Continue |  | unavailable default | \n"
       "push button | Skip |  |  | \n"
       "push button | Cancel |  |  | \n"},
      {"screenshot form",
       "dialog | Send Assistant |  |  | \n"
       "static text | Screenshot Configuration |  |  | \n"
       "check button | Attach a screenshot to the bug report |  | checked | \n"
       "push button | Screenshot | (click to edit image) |  | \n"
       "static text | (click to edit image) |  |  | \n"
       "push button | Continue |  | focused default | \n"
       "push button | Skip |  | unavailable | \n"
       "push button | Cancel |  |  | \n"},
  };
  for (const HeardRow& row : rows) {
    SCOPED_TRACE(row.dialog);
    const std::unique_ptr<Subject> subject = MakeSubject(row.dialog);
    if (!subject) continue;
    std::string heard;
    subject->Run([&](HWND window) {
      // Read while the dialog is still up, then closed without any keys, so there is no typing to
      // finish. If the drive never ran, heard stays empty and the comparison fails.
      heard = HeardOf(window);
      subject->Close(window);
    });
    EXPECT_EQ(heard, row.heard);
  }
}

// The whole window lies on its screen's work area.
void ExpectOnItsScreen(HWND window) {
  MONITORINFO monitor{};
  // GetMonitorInfoW fails unless the structure's size is filled in.
  monitor.cbSize = sizeof monitor;
  // The nearest monitor is found even for a window that lies off every screen, so such a window
  // fails the comparison below. A failed ASSERT leaves only this helper, and the calling test goes
  // on.
  ASSERT_TRUE(::GetMonitorInfoW(::MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor));
  RECT at{};
  ::GetWindowRect(window, &at);
  const RECT& work = monitor.rcWork;
  // Right and bottom are exclusive edges, so a window that ends exactly at the work area's edge
  // still fits. Both rectangles are in screen coordinates.
  EXPECT_TRUE(at.left >= work.left && at.top >= work.top && at.right <= work.right && at.bottom <= work.bottom)
      << "the window (" << at.left << "," << at.top << " to " << at.right << "," << at.bottom
      << ") leaves the work area (" << work.right - work.left << "x" << work.bottom - work.top << ")";
}

// On any screen, a small one too (the case that runs it on 640 by 480): the
// six buttons go in rows where one row would be wider than the screen, and
// the box stays on the screen, also once it shows the report.
TEST(EveryDialog, TheFullBoxFitsItsScreen) {
  BoxSubject box(true);
  // Set only in the callback after the keys, so it also shows whether that callback ran at all.
  bool shownReport = false;
  box.Run([&](HWND window) {
    ExpectOnItsScreen(window);
    // Holds the distinct top edges, so its size is the number of button rows.
    std::set<LONG> rows;
    LONG widths = 0;
    int buttons = 0;
    for (HWND control = ::GetWindow(window, GW_CHILD); control != nullptr; control = ::GetWindow(control, GW_HWNDNEXT)) {
      // Push buttons are known by their dialog code, default or not; the message text and the
      // report field have neither flag and are passed over.
      if ((::SendMessageW(control, WM_GETDLGCODE, 0, 0) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) == 0) continue;
      RECT at{};
      ::GetWindowRect(control, &at);
      rows.insert(at.top);
      widths += at.right - at.left;
      ++buttons;
    }
    EXPECT_EQ(buttons, 6);
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    // The sum leaves out the gaps between buttons, so only the certain case is judged: buttons
    // that together are wider than the work area cannot stand in one row. On a work area 640 wide,
    // a sum of 700 would call for at least two rows, while a sum of 630 is not judged.
    if (widths > work.right - work.left) {
      EXPECT_GT(rows.size(), 1u) << "six buttons " << widths << " wide in one row";
    }
    // Copied into the callback below, because work is gone when the keys have been handled. It
    // also goes into the picture's name, so runs on screens of different widths keep separate
    // files.
    const LONG screenWidth = work.right - work.left;
    // From the default button, Shift+Tab goes to Show Bug Report and Return presses it, as the key
    // table also expects.
    TypeKeys("Shift+Tab Return", [&, window, screenWidth] {
      shownReport = ::IsWindowVisible(::FindWindowExW(window, nullptr, WC_EDITW, nullptr)) != FALSE;
      // Checked a second time because showing the report changes the box after the first check.
      ExpectOnItsScreen(window);
      // The picture is an extra: without the variable the checks still run and nothing is written.
      if (const char* artefacts = std::getenv("TARNWELL_ARTEFACT_DIR")) {
        ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
        const std::vector<unsigned char> png = EightBitPng(PictureOf(window));
        std::ofstream(std::string(artefacts) + "\\win-full-box-report-" + std::to_string(screenWidth) + ".png",
                      std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
      }
      // Showing the report leaves the box open, so it has to be closed here for Run() to return.
      box.Close(window);
    });
  });
  FinishTyping();
  EXPECT_TRUE(shownReport);
}

// What a reader hears of the download dialog's bar as it moves, once for
// each new position; and its expander, footer link and button pressed as a
// reader presses them, through their default actions. The browser that the
// link goes to records it in the file TARNWELL_LAUNCH_RECORD names.
std::vector<std::string> heardValues;

// A hook procedure gets no pointer of the caller's, so it leaves what it hears in heardValues. It
// runs on the test's own thread while that thread handles messages, so the list needs no lock.
void CALLBACK HearValue(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  // The test raises this event itself to mark the end of one step; its value is of no interest.
  if (event == EVENT_OBJECT_SHOW) {
    heardValues.push_back("end");
    return;
  }
  Microsoft::WRL::ComPtr<IAccessible> accessible;
  VARIANT which{};
  if (FAILED(::AccessibleObjectFromEvent(window, static_cast<DWORD>(object), static_cast<DWORD>(child),
                                         accessible.GetAddressOf(), &which))) {
    // Recorded as a text of its own, so that the failure shows up in the final comparison and is
    // not lost.
    heardValues.push_back("(no object)");
    return;
  }
  BSTR value = nullptr;
  // The value comes back as a string that the caller must free; an object without one leaves it
  // null, which is recorded as an empty text.
  accessible->get_accValue(which, &value);
  heardValues.push_back(value != nullptr ? TextFromWide(value) : "");
  ::SysFreeString(value);
}

// Looks at direct children only and compares the whole text, spaces included. It gives null when
// none matches.
HWND ChildNamed(HWND window, const std::wstring& text) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (WindowTextWide(child) == text) return child;
  }
  return nullptr;
}

// Neither keys nor mouse are involved: the control's own accessible object is asked for its
// default action. CHILDID_SELF means that object and not an element within it.
void PressAsAReader(HWND control) {
  Microsoft::WRL::ComPtr<IAccessible> accessible;
  ASSERT_EQ(::AccessibleObjectFromWindow(control, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(accessible.GetAddressOf())),
            S_OK);
  VARIANT self{};
  self.vt = VT_I4;
  self.lVal = CHILDID_SELF;
  ASSERT_EQ(accessible->accDoDefaultAction(self), S_OK);
}

TEST(EveryDialog, AReaderHearsTheBarAndPressesTheDownloadDialog) {
  // Built directly as a Win32TaskDialog, since the test needs its Window(). The design is not
  // modal, so Show() returns and the test handles the messages in its own waits.
  Win32TaskDialog dialog(DownloadDialogDesign(DownloadsPageUrl("http://127.0.0.1:8080/downloads/getfile.aspx?md5=")));
  dialog.Show();
  dialog.SetModalResult(0);
  const HWND window = dialog.Window();
  heardValues.clear();
  // The range runs from EVENT_OBJECT_SHOW to EVENT_OBJECT_VALUECHANGE, so one hook brings both the
  // marker and the bar's changes, and events of other processes are kept out. Out-of-context
  // events arrive through this thread's message queue, which is why each step has to pump before
  // it reads heardValues.
  const HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr, &HearValue,
                                               ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // A refresh each: the bar set, then the messages handled.
  std::string heard;
  // Each step adds the values heard and then "; ". The first 10 gives "10% ; "; the second changes
  // nothing and gives only "; ". The same happens with 40, and 41 is announced once, which makes
  // up the text expected below.
  for (const int position : {10, 10, 40, 40, 41}) {
    dialog.SetProgressPosition(position);
    // Events come in order: this one says that every one before it has come.
    ::NotifyWinEvent(EVENT_OBJECT_SHOW, window, OBJID_CLIENT, CHILDID_SELF);
    PumpUntil([] { return !heardValues.empty() && heardValues.back() == "end"; });
    // Takes the marker off, so that only real values are joined.
    heardValues.pop_back();
    for (const std::string& value : heardValues) heard += value + " ";
    heard += "; ";
    heardValues.clear();
  }
  ::UnhookWinEvent(hook);
  EXPECT_EQ(heard, "10% ; ; 40% ; ; 41% ; ");

  // Looked up once, while it still has this caption. The handle stays good when pressing it
  // changes the text, and the wait below watches that same handle.
  const HWND expander = ChildNamed(window, L"More information");
  ASSERT_NE(expander, nullptr);
  PressAsAReader(expander);
  PumpUntil([&] { return WindowTextWide(expander) == L"Less information"; });
  // Pressed through its accessible object, the expander must also have taken the focus and become
  // the default button, as it would under a user's key.
  EXPECT_NE(HeardOf(window).find("push button | Less information |  | focused default expanded | \n"), std::string::npos)
      << HeardOf(window);

  const char* record = std::getenv("TARNWELL_LAUNCH_RECORD");
  ASSERT_NE(record, nullptr) << "no launch record named";
  PressAsAReader(::FindWindowExW(window, nullptr, WC_LINK, nullptr));
  // The browser is a separate process that writes at its own pace, so the file is opened and read
  // from the start on each look. A file that does not exist yet simply yields no lines.
  PumpUntil([&] {
    std::ifstream launches(record);
    std::string line;
    while (std::getline(launches, line)) {
      // Only the beginning of the line is compared, so whatever the program adds after the page's
      // name is accepted.
      if (line.rfind("http://127.0.0.1:8080/fw_downloads.aspx", 0) == 0) return true;
    }
    return false;
  });

  PressAsAReader(ChildNamed(window, L"  Cancel Download  "));
  // The result is read only after the window has gone, when the press has been dealt with.
  PumpUntil([&] { return !::IsWindowVisible(window); });
  EXPECT_EQ(dialog.ModalResult(), kResultCancel);
}

// The picture of each dialog as it is drawn, kept with the artefacts
// (TARNWELL_ARTEFACT_DIR): the icons the dialog's design gives it, once each.
TEST(EveryDialog, ShowsItsIconOnce) {
  // The number is how many icons the picture must show; the progress window and the three forms
  // have none. The names are those MakeSubject knows.
  const std::pair<const char*, int> rows[] = {
      {"download", 1},    {"exists", 1},        {"silent", 1},       {"silent, own window", 1},
      {"running", 1},     {"full box", 1},      {"simple box", 1},   {"wait box", 1},
      {"send progress", 0}, {"contact form", 0}, {"details form", 0}, {"screenshot form", 0},
  };
  const char* artefacts = std::getenv("TARNWELL_ARTEFACT_DIR");
  for (const auto& [dialog, icons] : rows) {
    SCOPED_TRACE(dialog);
    const std::unique_ptr<Subject> subject = MakeSubject(dialog);
    if (!subject) continue;
    ScreenImage picture;
    subject->Run([&](HWND window) {
      ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
      ::GdiFlush();
      // Taken after the forced redraw, so that the picture does not depend on which paint messages
      // were still waiting.
      picture = PictureOf(window);
      subject->Close(window);
    });
    ASSERT_FALSE(picture.Empty());
    if (artefacts != nullptr) {
      std::string name = dialog;
      // Spaces and commas both become hyphens, so "silent, own window" is kept as
      // "silent--own-window".
      for (char& c : name) c = c == ' ' || c == ',' ? '-' : c;
      const std::vector<unsigned char> png = EightBitPng(picture);
      std::ofstream(std::string(artefacts) + "\\win-dialog-" + name + ".png", std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    // Counted in the picture as taken and not in the PNG made from it, so the check is the same
    // whether or not a file is written.
    EXPECT_EQ(IconsIn(picture), icons);
  }
}

}  // namespace
}  // namespace tarnwell::test

int main(int argc, char** argv) {
  // As the program and its handler do: COM for the GUI thread, which screen
  // readers' objects and the picture's encoding need, and the common controls.
  const tarnwell::ComApartment com;
  // Registers the link and progress bar classes before any test creates a dialog; a control of an
  // unregistered class cannot be created.
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
