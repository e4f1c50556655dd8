/*
 * Hands a UTF-8 path, converted to UTF-16, to the shell, which opens it.
 */
#include "platform/win32/ShellExecuteLauncher.h"

#include <windows.h>
#include <shellapi.h>

#include "platform/win32/WideText.h"

namespace tarnwell {

void ShellExecuteLauncher::Open(const std::string& path) {
  ::ShellExecuteW(nullptr, L"open", WideFromText(path).c_str(), nullptr, nullptr, SW_SHOWNORMAL);
}

}  // namespace tarnwell
