#pragma once

#include <windows.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/win32/Win32Handles.h"

namespace tarnwell {

struct CrashBoxButton {
  int id = 0;
  std::string text;  // an & marks the mnemonic
};

// What one of the handler's boxes shows.
struct CrashBoxContent {
  std::string title;
  std::string message;
  const wchar_t* icon = IDI_ERROR;      // a system icon
  std::vector<CrashBoxButton> buttons;  // left to right, which is also the Tab order
  int defaultButton = 0;                // focused when the box opens; Enter presses the focused button
  int cancelButton = 0;                 // what Esc and the close box press; 0: the box has neither
  std::optional<std::string> report;    // the report, hidden until RevealReport
  // False for a box that only tells: in front, but it never takes the
  // keyboard, so that its coming and going moves the focus nowhere.
  bool activate = true;
};

// One of the handler's boxes as a native window, in the style of the
// program's task dialogs: the icon and the message on the window's colour,
// the buttons in a band below (in rows, where the screen is too narrow for
// one), and beneath them the bug report once it is revealed. A screen
// reader hears the message as the box's description. A dialog of the
// system's dialog class, so that the dialog manager gives it its keyboard:
// Tab and Shift+Tab in button order, Enter on the focused button, Esc,
// mnemonics and the focus kept across activation. Laid out in units of 1/96 inch at the window's DPI, in the
// system's message font at that DPI, and again when the DPI changes.
class CrashBox {
 public:
  // Says that button id was pressed; true ends the box with it.
  using Pressed = std::function<bool(int id)>;

  // Creates the window, hidden. Throws when the system cannot.
  CrashBox(CrashBoxContent content, Pressed pressed);
  ~CrashBox();
  CrashBox(const CrashBox&) = delete;
  CrashBox& operator=(const CrashBox&) = delete;

  HWND Window() const noexcept { return window_.get(); }

  // Laid out at its DPI, centred on its screen, in front, with the default button focused.
  void Show();
  // Handles the thread's messages until a button ends the box, and returns
  // that button. A failure inside a button's handling ends the box and is
  // thrown from here.
  int Run();
  // Ends the box as though id had ended it; safe from any thread.
  void EndFromAnyThread(int id) noexcept;

  void RevealReport();
  bool ReportShown() const noexcept { return reportShown_; }
  void SetReport(const std::string& report);
  void FocusDefaultButton();

  // Places every control for dpi and sizes the window to fit, keeping its
  // place. Show and a change of DPI call it with the window's own.
  void LayOut(UINT dpi);

 private:
  struct IconDestroy {
    void operator()(HICON icon) const noexcept { ::DestroyIcon(icon); }
  };
  using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroy>;

  static INT_PTR CALLBACK DialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  INT_PTR HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);
  HWND AddControl(const wchar_t* windowClass, const std::wstring& text, DWORD style, DWORD exStyle, int id);
  void Press(int id);
  void End(int id);
  void Paint(HDC dc) const;
  void KeepOnScreen(bool centre);
  bool IsButton(int id) const;

  CrashBoxContent content_;
  Pressed pressed_;
  UniqueWindow window_;
  HWND message_ = nullptr;
  HWND report_ = nullptr;
  std::vector<HWND> buttons_;
  UniqueFont textFont_;
  UniqueFont reportFont_;
  UniqueIcon icon_;
  UINT dpi_ = 0;
  int iconSize_ = 0;
  POINT iconAt_{};
  int bandTop_ = 0;
  bool reportShown_ = false;
  bool ended_ = false;
  int endedWith_ = 0;
  std::exception_ptr failure_;
};

}  // namespace tarnwell
