/*
 * Starts reg.exe as a child process, waits for it to end and asserts an exit code of zero.
 */
#include "RegAdd.h"

#include <windows.h>

#include <gtest/gtest.h>

#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell::test {

void Reg(const std::vector<std::string>& arguments) {
  std::wstring commandLine = L"reg.exe";
  // The quotes keep a key with a space, or an empty value, one argument.
  for (const std::string& argument : arguments) commandLine += L" \"" + WideFromText(argument) + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                               &startup, &process));
  const UniqueHandle processHandle(process.hProcess);
  const UniqueHandle threadHandle(process.hThread);
  ::WaitForSingleObject(process.hProcess, INFINITE);
  // Starts as a failure, in case the exit code cannot be read.
  DWORD exitCode = 1;
  ::GetExitCodeProcess(process.hProcess, &exitCode);
  ASSERT_EQ(exitCode, 0u) << TextFromWide(commandLine);
}

}  // namespace tarnwell::test
