#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "platform/TaskDialog.h"
#include "platform/win32/Win32Handles.h"

namespace tarnwell {

// A task dialog as a native window built in code: icon, instruction, content,
// progress bar, the expandable area with its expander, push buttons or
// command links (BS_COMMANDLINK) with their notes, and the footer's SysLink.
// The shared rules stay in TaskDialog; this class only draws and runs it.
// Sizes and fonts follow the DPI of the screen the window is on (DpiScale).
class Win32TaskDialog : public TaskDialog {
 public:
  explicit Win32TaskDialog(TaskDialogSettings settings);
  ~Win32TaskDialog() override;

  bool WindowExists() const override;
  void InvalidateWindow() override;
  void SetDoubleBuffered(bool on) override;

  // The window while it exists; for tests and screenshots.
  HWND Window() const noexcept { return window_.get(); }

 protected:
  void ShowWindow() override;
  void EndWindow() override;
  void ProgressChanged() override;
  void ExpandoLinesChanged() override;
  void ContentChanged() override;

 private:
  static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT HandleMessage(UINT message, WPARAM wParam, LPARAM lParam);

  void CreateControls();
  // Fonts and icon for dpi, handed to every control.
  void UseDpi(UINT dpi);
  // Places every control for the current texts, expander state and DPI and
  // sizes the window to fit; centres it on the screen the first time, else
  // puts its top left corner at topLeft when given.
  void Layout(bool centre, const POINT* topLeft = nullptr);
  int TextHeight(const std::wstring& text, HFONT font, int width) const;
  int TextWidth(const std::wstring& text, HFONT font) const;
  HWND AddControl(const wchar_t* windowClass, const std::wstring& text, DWORD style, int id);
  // What a screen reader is told of the window and of each control.
  void DescribeControls();
  void OpenFooterLink();
  void ToggleExpando();
  void RunModalLoop();

  UniqueWindow window_;
  UniqueFont textFont_;
  UniqueFont instructionFont_;
  UniqueBrush whiteBrush_;
  UniqueIcon iconImage_;
  UINT dpi_ = USER_DEFAULT_SCREEN_DPI;
  HWND icon_ = nullptr;
  HWND instruction_ = nullptr;
  HWND content_ = nullptr;
  HWND progress_ = nullptr;
  HWND expander_ = nullptr;
  HWND expando_ = nullptr;
  HWND footer_ = nullptr;
  HWND focus_ = nullptr;
  std::vector<HWND> buttons_;
  int bandTop_ = 0;  // where the white upper part ends
  std::wstring designContent_;  // whose room a later content keeps
  bool expanded_ = false;
  bool modalEnded_ = false;
};

}  // namespace tarnwell
