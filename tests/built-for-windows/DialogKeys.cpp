#include "DialogKeys.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <utility>
#include <vector>

#include "platform/win32/Win32MessagePump.h"

namespace tarnwell::test {

namespace {

// After the keys: a key that no window answers, whose arrival says that
// every key before it has been handled.
constexpr WORD kEndKey = VK_F24;

// The one typing of this thread that is under way.
struct Typing {
  std::function<void()> atEnd;
  HHOOK hook = nullptr;
  bool done = true;
};
Typing typing;
HWND keyTaker = nullptr;

std::function<void(HWND)> idleAction;
HWND idleWindow = nullptr;

// Keys go to the thread's focused window, else to its active one, and are
// dropped when it has neither: once a key has closed the dialog, the keys
// after it (the end key among them) come here, as they would go on to the
// desktop's next window.
LRESULT CALLBACK TakeKeys(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) return 0;  // Alt+F4 that the dialog left behind
  return ::DefWindowProcW(window, message, wParam, lParam);
}

void EnsureKeyTaker() {
  if (keyTaker != nullptr) return;
  WNDCLASSW windowClass{};
  windowClass.lpfnWndProc = &TakeKeys;
  windowClass.hInstance = ::GetModuleHandleW(nullptr);
  windowClass.lpszClassName = L"TarnwellTestKeyTaker";
  ::RegisterClassW(&windowClass);
  keyTaker = ::CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr,
                            windowClass.hInstance, nullptr);
  // Shown behind the dialogs, without taking the focus from one.
  ::SetWindowPos(keyTaker, HWND_BOTTOM, 0, 0, 8, 8, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

LRESULT CALLBACK SeeEndKey(int code, WPARAM removed, LPARAM lParam) {
  const auto* message = reinterpret_cast<const MSG*>(lParam);
  if (code == HC_ACTION && removed == PM_REMOVE && message->message == WM_KEYUP && message->wParam == kEndKey &&
      !typing.done) {
    typing.done = true;
    ::UnhookWindowsHookEx(typing.hook);
    typing.hook = nullptr;
    const std::function<void()> atEnd = std::move(typing.atEnd);
    if (atEnd) atEnd();
  }
  return ::CallNextHookEx(nullptr, code, removed, lParam);
}

INPUT Key(WORD key, bool up) {
  INPUT input{};
  input.type = INPUT_KEYBOARD;
  input.ki.wVk = key;
  input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
  return input;
}

void AddText(std::vector<INPUT>& inputs, const std::string& text) {
  for (const char c : text) {
    for (const bool up : {false, true}) {
      INPUT input{};
      input.type = INPUT_KEYBOARD;
      input.ki.wScan = static_cast<WORD>(static_cast<unsigned char>(c));
      input.ki.dwFlags = KEYEVENTF_UNICODE | (up ? KEYEVENTF_KEYUP : 0);
      inputs.push_back(input);
    }
  }
}

WORD VirtualKey(const std::string& name) {
  static const std::map<std::string, WORD> named = {
      {"Return", VK_RETURN}, {"Escape", VK_ESCAPE}, {"Tab", VK_TAB},   {"Space", VK_SPACE}, {"Up", VK_UP},
      {"Down", VK_DOWN},     {"Left", VK_LEFT},     {"Right", VK_RIGHT}, {"F4", VK_F4},
  };
  if (const auto found = named.find(name); found != named.end()) return found->second;
  if (name.size() == 1 && std::isalpha(static_cast<unsigned char>(name[0]))) {
    return static_cast<WORD>(std::toupper(static_cast<unsigned char>(name[0])));
  }
  ADD_FAILURE() << "no key named " << name;
  return 0;
}

void AddKey(std::vector<INPUT>& inputs, const std::string& combination) {
  static const std::map<std::string, WORD> modifiers = {{"Shift", VK_SHIFT}, {"Alt", VK_MENU}, {"Ctrl", VK_CONTROL}};
  std::vector<WORD> held;
  std::string rest = combination;
  for (std::size_t plus; (plus = rest.find('+')) != std::string::npos && plus > 0;) {
    const auto modifier = modifiers.find(rest.substr(0, plus));
    if (modifier == modifiers.end()) break;
    held.push_back(modifier->second);
    rest.erase(0, plus + 1);
  }
  for (const WORD key : held) inputs.push_back(Key(key, false));
  const WORD key = VirtualKey(rest);
  inputs.push_back(Key(key, false));
  inputs.push_back(Key(key, true));
  for (auto modifier = held.rbegin(); modifier != held.rend(); ++modifier) inputs.push_back(Key(*modifier, true));
}

std::vector<INPUT> Inputs(const std::string& keys) {
  std::vector<INPUT> inputs;
  std::size_t at = 0;
  while (at < keys.size()) {
    if (keys[at] == ' ') {
      ++at;
    } else if (keys[at] == '"') {
      const std::size_t end = keys.find('"', at + 1);
      AddText(inputs, keys.substr(at + 1, end - at - 1));
      at = end == std::string::npos ? keys.size() : end + 1;
    } else {
      const std::size_t end = std::min(keys.find(' ', at), keys.size());
      AddKey(inputs, keys.substr(at, end - at));
      at = end;
    }
  }
  inputs.push_back(Key(kEndKey, false));
  inputs.push_back(Key(kEndKey, true));
  return inputs;
}

void CALLBACK RunIdleAction(HWND, UINT, UINT_PTR timer, DWORD) {
  ::KillTimer(nullptr, timer);
  const HWND window = idleWindow != nullptr ? idleWindow : ::GetActiveWindow();
  if (window == nullptr || window == keyTaker || !::IsWindowVisible(window)) {
    // Not shown yet: look again once the loop is idle again.
    ::SetTimer(nullptr, 0, 0, &RunIdleAction);
    return;
  }
  const std::function<void(HWND)> action = std::move(idleAction);
  if (action) action(window);
}

}  // namespace

void TypeKeys(const std::string& keys, std::function<void()> atEnd) {
  if (!typing.done) {
    ADD_FAILURE() << "the keys typed before never reached their end";
    ::UnhookWindowsHookEx(typing.hook);
  }
  EnsureKeyTaker();
  if (::GetActiveWindow() == nullptr) ::SetForegroundWindow(keyTaker);
  typing.atEnd = std::move(atEnd);
  typing.done = false;
  typing.hook = ::SetWindowsHookExW(WH_GETMESSAGE, &SeeEndKey, nullptr, ::GetCurrentThreadId());
  ASSERT_NE(typing.hook, nullptr);
  std::vector<INPUT> inputs = Inputs(keys);
  ASSERT_EQ(::SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT)), inputs.size());
}

void FinishTyping() {
  if (typing.done) return;
  if (::GetActiveWindow() == nullptr) ::SetForegroundWindow(keyTaker);
  PumpUntil([] { return typing.done; });
}

void PumpUntil(const std::function<bool()>& done) {
  const ULONGLONG deadline = ::GetTickCount64() + 60000;
  MSG message{};
  while (!done()) {
    if (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      DispatchWindowMessage(&message);
      continue;
    }
    const ULONGLONG now = ::GetTickCount64();
    if (now >= deadline) {
      ADD_FAILURE() << "what the test waits for did not happen within 60 s";
      return;
    }
    // Not every system wakes a waiting thread for each thing it delivers
    // (a reader's event): look again now and then.
    ::MsgWaitForMultipleObjectsEx(0, nullptr, 100, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
  }
}

void WhenShown(std::function<void(HWND)> action, HWND window) {
  idleAction = std::move(action);
  idleWindow = window;
  ::SetTimer(nullptr, 0, 0, &RunIdleAction);
}

}  // namespace tarnwell::test
