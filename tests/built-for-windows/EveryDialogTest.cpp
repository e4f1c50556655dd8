// Every native dialog of the program and of its crash handler, shown alone
// on the display under the system's own input and accessibility layer: what
// each key gives, what a screen reader is told, and the one icon of its
// picture, which is kept with the artefacts.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <oleacc.h>
#include <wrl/client.h>

#include <vector>

#include "DialogKeys.h"
#include "WindowReading.h"
#include "crashhandler/win32/ScreenImage.h"
#include "dmApplication/DialogDesigns.h"
#include "platform/win32/ScreenReaderFacts.h"
#include "platform/win32/WideText.h"
#include "platform/win32/Win32DialogFactory.h"
#include "platform/win32/Win32TaskDialog.h"

namespace tarnwell::test {
namespace {

using Drive = std::function<void(HWND)>;

// One dialog, shown until it closes; drive runs once its window is on screen
// and idle, and must close it if the keys do not.
class Subject {
 public:
  virtual ~Subject() = default;
  virtual void Run(const Drive& drive) = 0;
  // What the dialog ended with, once closed.
  virtual std::string Result() const { return {}; }
};

class TaskSubject : public Subject {
 public:
  explicit TaskSubject(std::unique_ptr<TaskDialog> dialog) : dialog_(std::move(dialog)) {}
  void Run(const Drive& drive) override {
    if (dialog_->Settings().Modal) {
      WhenIdle(drive);
      dialog_->Show();
      return;
    }
    dialog_->Show();
    dialog_->SetModalResult(0);  // as the workflow does
    dialog_->SetProgressPosition(25);
    dialog_->SetExpandoLines("Time remaining: 7 seconds");
    const HWND window = dynamic_cast<Win32TaskDialog&>(*dialog_).Window();
    bool driven = false;
    WhenIdle([&](HWND) {
      driven = true;
      drive(window);
    });
    PumpUntil([&] { return driven && !::IsWindowVisible(window); });
  }
  std::string Result() const override { return "result " + std::to_string(dialog_->ModalResult()); }

 private:
  std::unique_ptr<TaskDialog> dialog_;
};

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
  ADD_FAILURE() << "no dialog " << name;
  return nullptr;
}

void Close(HWND window) { ::PostMessageW(window, WM_CLOSE, 0, 0); }

// The keys' outcome: the window's result once closed, else where the focus is.
std::string Typed(const std::string& dialog, const std::string& keys) {
  const std::unique_ptr<Subject> subject = MakeSubject(dialog);
  if (!subject) return {};
  std::string open;
  subject->Run([&](HWND) {
    TypeKeys(keys, [&](HWND window) {
      if (window == nullptr || !::IsWindowVisible(window)) return;
      open = "open, focus " + FocusedName();
      Close(window);
    });
  });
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

TEST(EveryDialog, WhatEachKeyGives) {
  const KeyRow rows[] = {
      {"download", "Return", "closed, result 2"},
      {"download", "Escape", "closed, result 2"},
      {"download", "Alt+F4", "closed, result 2"},
      {"download", "Shift+Tab Return", "open, focus Less information expanded"},
      {"download", "Shift+Tab Space Space", "open, focus More information"},
      {"download", "Tab", "open, focus Click here to visit our downloads page."},
      {"download", "Tab Tab Tab", "open, focus   Cancel Download  "},
      {"download", "Shift+Tab Shift+Tab Shift+Tab", "open, focus   Cancel Download  "},
      {"exists", "Return", "closed, result 1"},
      {"exists", "Space", "closed, result 1"},
      {"exists", "Down Return", "closed, result 4"},
      {"exists", "Down Down Return", "closed, result 2"},
      {"exists", "Down Down Down Up Return", "closed, result 4"},
      {"exists", "Up Return", "closed, result 1"},
      {"exists", "Tab Tab Shift+Tab Return", "closed, result 4"},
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
      {"running", "Return", "closed, result 1"},
      {"running", "Escape", "closed, result 2"},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(std::string(row.dialog) + ": " + row.keys);
    EXPECT_EQ(Typed(row.dialog, row.keys), row.outcome);
  }
}

struct HeardRow {
  const char* dialog;
  std::string heard;
};

// The system's own task dialog answers readers itself; what it says is the
// system's (this system's layer says "client" of every control).
TEST(EveryDialog, WhatAScreenReaderIsTold) {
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
  };
  for (const HeardRow& row : rows) {
    SCOPED_TRACE(row.dialog);
    const std::unique_ptr<Subject> subject = MakeSubject(row.dialog);
    if (!subject) continue;
    std::string heard;
    subject->Run([&](HWND window) {
      heard = HeardOf(window);
      Close(window);
    });
    EXPECT_EQ(heard, row.heard);
  }
}

// What a reader hears of the download dialog's bar as it moves, once for
// each new position; and its expander and button pressed as a reader presses
// them, through their default actions.
std::vector<std::string> heardValues;

void CALLBACK HearValue(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD, DWORD) {
  if (event == EVENT_OBJECT_SHOW) {
    heardValues.push_back("end");
    return;
  }
  Microsoft::WRL::ComPtr<IAccessible> accessible;
  VARIANT which{};
  if (FAILED(::AccessibleObjectFromEvent(window, static_cast<DWORD>(object), static_cast<DWORD>(child),
                                         accessible.GetAddressOf(), &which))) {
    heardValues.push_back("(no object)");
    return;
  }
  BSTR value = nullptr;
  accessible->get_accValue(which, &value);
  heardValues.push_back(value != nullptr ? TextFromWide(value) : "");
  ::SysFreeString(value);
}

HWND ChildNamed(HWND window, const std::wstring& text) {
  for (HWND child = ::GetWindow(window, GW_CHILD); child != nullptr; child = ::GetWindow(child, GW_HWNDNEXT)) {
    if (WindowTextWide(child) == text) return child;
  }
  return nullptr;
}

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
  Win32TaskDialog dialog(DownloadDialogDesign(DownloadsPageUrl("http://127.0.0.1:8080/downloads/getfile.aspx?md5=")));
  dialog.Show();
  dialog.SetModalResult(0);
  const HWND window = dialog.Window();
  heardValues.clear();
  const HWINEVENTHOOK hook = ::SetWinEventHook(EVENT_OBJECT_SHOW, EVENT_OBJECT_VALUECHANGE, nullptr, &HearValue,
                                               ::GetCurrentProcessId(), 0, WINEVENT_OUTOFCONTEXT);
  ASSERT_NE(hook, nullptr);
  // A refresh each: the bar set, then the messages handled.
  std::string heard;
  for (const int position : {10, 10, 40, 40, 41}) {
    dialog.SetProgressPosition(position);
    // Events come in order: this one says that every one before it has come.
    ::NotifyWinEvent(EVENT_OBJECT_SHOW, window, OBJID_CLIENT, CHILDID_SELF);
    PumpUntil([] { return !heardValues.empty() && heardValues.back() == "end"; });
    heardValues.pop_back();
    for (const std::string& value : heardValues) heard += value + " ";
    heard += "; ";
    heardValues.clear();
  }
  ::UnhookWinEvent(hook);
  EXPECT_EQ(heard, "10% ; ; 40% ; ; 41% ; ");

  const HWND expander = ChildNamed(window, L"More information");
  ASSERT_NE(expander, nullptr);
  PressAsAReader(expander);
  PumpUntil([&] { return WindowTextWide(expander) == L"Less information"; });
  EXPECT_NE(HeardOf(window).find("push button | Less information |  | focused default expanded | \n"), std::string::npos)
      << HeardOf(window);

  PressAsAReader(ChildNamed(window, L"  Cancel Download  "));
  PumpUntil([&] { return !::IsWindowVisible(window); });
  EXPECT_EQ(dialog.ModalResult(), kResultCancel);
}

// The picture of each dialog as it is drawn, kept with the artefacts
// (TARNWELL_ARTEFACT_DIR): the icons the dialog's design gives it, once each.
TEST(EveryDialog, ShowsItsIconOnce) {
  const std::pair<const char*, int> rows[] = {
      {"download", 1}, {"exists", 1}, {"silent", 1}, {"silent, own window", 1}, {"running", 1},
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
      picture = PictureOf(window);
      Close(window);
    });
    ASSERT_FALSE(picture.Empty());
    if (artefacts != nullptr) {
      std::string name = dialog;
      for (char& c : name) c = c == ' ' || c == ',' ? '-' : c;
      const std::vector<unsigned char> png = EightBitPng(picture);
      std::ofstream(std::string(artefacts) + "\\win-dialog-" + name + ".png", std::ios::binary)
          .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    EXPECT_EQ(IconsIn(picture), icons);
  }
}

}  // namespace
}  // namespace tarnwell::test

int main(int argc, char** argv) {
  // As the program and its handler do: COM for the GUI thread, which screen
  // readers' objects and the picture's encoding need, and the common controls.
  ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  INITCOMMONCONTROLSEX controls{sizeof controls, ICC_WIN95_CLASSES | ICC_LINK_CLASS | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
