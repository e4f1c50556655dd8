#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tarnwell {

// What a screen reader is told of one native window or control, over what the
// system's own object for it says (which, depending on the system, may be its
// text and little else). Every fact is read when a reader asks, from the
// window as it is then.
struct ScreenReaderFacts {
  long Role = 0;                                  // a ROLE_SYSTEM_ value; 0 keeps the system's
  std::function<std::wstring(HWND)> Name;         // an empty function keeps the system's
  std::function<std::wstring(HWND)> Description;  // likewise
  std::function<std::wstring(HWND)> Value;        // likewise
  std::function<long(HWND)> State;                // STATE_SYSTEM_ flags added to the system's
  std::wstring DefaultAction;                     // what a reader offers to do with it ("Press")
  // Does the default action. Posts what it does: the reader that asked must
  // not wait on a window that this opens.
  std::function<void(HWND)> Act;
};

// From now until the window is destroyed, a screen reader that asks for the
// window's client area (WM_GETOBJECT) gets these facts, in place of any
// given before. GUI thread only.
void DescribeToScreenReaders(HWND window, ScreenReaderFacts facts);

// A dialog and each of its standard controls described by kind: labels,
// icons, push buttons, command links, check boxes, and edits named by the
// label before them. Owner-drawn controls are left to the caller, like any
// control whose facts it gives afterwards. message: the dialog's
// description, which a reader says as it opens; null for none.
void DescribeDialogToScreenReaders(HWND dialog, std::function<std::wstring(HWND)> message);

// The facts of each kind of control that the native windows have.
namespace readerfacts {

// A dialog: its title as name, and what message() reads as its description,
// which a reader says as the window opens.
ScreenReaderFacts Dialog(std::function<std::wstring(HWND)> message);
ScreenReaderFacts Graphic();
ScreenReaderFacts Label();
// Its caption without the & that marks the Alt key; "default" while Enter presses it.
ScreenReaderFacts PushButton();
// A push button whose note is its description.
ScreenReaderFacts CommandLink();
// A push button that shows and hides more; its state is what SetExpanded said last.
ScreenReaderFacts Expander();
// Its value in percent of its range.
ScreenReaderFacts ProgressBar(std::wstring name);
// A SysLink: its text without the markup; open follows the link.
ScreenReaderFacts Link(std::function<void(HWND)> open);
ScreenReaderFacts CheckBox();
// An edit named by its label.
ScreenReaderFacts Edit(std::wstring label);

// Tells readers the expander's new state.
void SetExpanded(HWND expander, bool expanded);

}  // namespace readerfacts

// A caption as it reads: "&&" is "&", a single "&" marks the next letter.
std::wstring WithoutMnemonics(const std::wstring& caption);
// What a SysLink shows of its markup: the text without the anchor's tags.
std::wstring WithoutLinkMarkup(const std::wstring& markup);
// A window's text as it is now.
std::wstring WindowTextWide(HWND window);

}  // namespace tarnwell
