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
// it stands. Once every key has been handled, atEnd runs, on this thread,
// with the window that then has the focus's root, or null when none of the
// thread's windows has it.
void TypeKeys(const std::string& keys, std::function<void(HWND)> atEnd);

// Handles this thread's messages until the keys of the last TypeKeys have
// all been handled, also those left once a key closed the window.
void FinishTyping();

// Handles this thread's messages until done() holds; fails the test when
// that takes longer than a generous deadline.
void PumpUntil(const std::function<bool()>& done);

// Runs action once the modal loop that is about to start is idle, with
// the thread's active window: the window that loop shows.
void WhenIdle(std::function<void(HWND)> action);

}  // namespace tarnwell::test
