#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace tarnwell::test {

// Keys typed into a window of this thread through the system's input
// (SendInput), as a keyboard types them: the dialog manager, the key state
// and the controls see what they see of a user's keys.
//
// keys: space-separated names ("Return", "Escape", "Tab", "Shift+Tab",
// "Down", "Alt+Y", "Alt+F4", "Space") or a text in double quotes, typed as
// it stands. Once every key has been handled, atEnd runs, on this thread.
// Where no window of the thread's is active (a box that never takes the
// keyboard), the keys go to a window of the test's.
void TypeKeys(const std::string& keys, std::function<void()> atEnd);

// Handles this thread's messages until the keys of the last TypeKeys have
// all been handled, also those left once a key closed the window.
void FinishTyping();

// Handles this thread's messages until done() holds; fails the test when
// that takes longer than a generous deadline.
void PumpUntil(const std::function<bool()>& done);

// Runs action once the modal loop that is about to start is idle and its
// window is on screen: window when given, else the thread's active window
// (a dialog box is shown only once its loop has first found nothing to do).
void WhenShown(std::function<void(HWND)> action, HWND window = nullptr);

}  // namespace tarnwell::test
