/*
 * Reads the Windows registry behind the RegistryView interface. OpenKeyReadOnly turns a root and a
 * path into a key object that owns its handle and closes it when destroyed; values are then read
 * through that object. A key that cannot be opened gives null, while a value that cannot be read
 * as text throws.
 */
#include "platform/win32/Win32RegistryView.h"

#include <windows.h>

#include <vector>

#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

class Win32RegistryKey : public RegistryKey {
 public:
  explicit Win32RegistryKey(UniqueKey key) : key_(std::move(key)) {}

  bool ValueExists(const std::string& name) const override {
    // With no buffers given, this asks only whether the value is there, whatever its type.
    return ::RegQueryValueExW(key_.get(), WideFromText(name).c_str(), nullptr, nullptr, nullptr, nullptr) ==
           ERROR_SUCCESS;
  }

  std::string ReadString(const std::string& name) const override {
    const std::wstring wideName = WideFromText(name);
    // The value may change between the two calls; try again while it grows.
    for (int attempt = 0; attempt < 4; ++attempt) {
      DWORD type = 0;
      DWORD size = 0;
      if (::RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        throw ERegistryException("Unable to read the registry value " + name);
      }
      // Text only, as the registry class reads it: no expansion of %VARIABLES%.
      if (type != REG_SZ && type != REG_EXPAND_SZ) throw ERegistryException("Invalid data type for '" + name + "'");
      // One element more than the reported size, rounded down, so an odd byte count fits too: 7
      // bytes give 4 elements, or 8 bytes.
      std::vector<wchar_t> data(size / sizeof(wchar_t) + 1, L'\0');
      DWORD got = static_cast<DWORD>(data.size() * sizeof(wchar_t));
      const LSTATUS status =
          ::RegQueryValueExW(key_.get(), wideName.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &got);
      // The value outgrew the buffer since its size was asked, so the next round asks again.
      if (status == ERROR_MORE_DATA) continue;
      if (status != ERROR_SUCCESS) throw ERegistryException("Unable to read the registry value " + name);
      // The stored text may or may not end in a zero; it ends at the first one.
      std::wstring text(data.data(), got / sizeof(wchar_t));
      if (const auto zero = text.find(L'\0'); zero != std::wstring::npos) text.erase(zero);
      return TextFromWide(text);
    }
    // Reached only when the value outgrew its buffer in all four rounds.
    throw ERegistryException("Unable to read the registry value " + name);
  }

 private:
  UniqueKey key_;
};

}  // namespace

std::unique_ptr<RegistryKey> Win32RegistryView::OpenKeyReadOnly(RegistryRoot root, const std::string& path) const {
  std::string relative = path;
  while (!relative.empty() && relative.front() == '\\') relative.erase(0, 1);
  while (!relative.empty() && relative.back() == '\\') relative.pop_back();
  const HKEY rootKey = root == RegistryRoot::LocalMachine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER;
  HKEY key = nullptr;
  // Every failure gives null, so callers cannot tell a missing key from one they may not read.
  if (::RegOpenKeyExW(rootKey, WideFromText(relative).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return nullptr;
  return std::make_unique<Win32RegistryKey>(UniqueKey(key));
}

std::string Win32RegistryView::SystemFolder() const {
  // Given no buffer, the call returns the size needed with the closing zero; the second call
  // returns the length without it.
  const UINT needed = ::GetSystemDirectoryW(nullptr, 0);
  if (needed == 0) return {};
  std::vector<wchar_t> buffer(needed);
  const UINT length = ::GetSystemDirectoryW(buffer.data(), needed);
  if (length == 0 || length >= needed) return {};
  std::string path = TextFromWide(std::wstring(buffer.data(), length));
  if (path.back() != '\\') path += '\\';
  return path;
}

}  // namespace tarnwell
