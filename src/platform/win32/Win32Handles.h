#pragma once

#include <windows.h>

#include <memory>
#include <type_traits>

namespace tarnwell {

// Owners of the Win32 handles the platform layer opens.
struct KernelHandleClose {
  void operator()(HANDLE handle) const noexcept {
    // CreateFileW reports failure as INVALID_HANDLE_VALUE, which is not null, so unique_ptr would
    // still call the deleter for it.
    if (handle != nullptr && handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, KernelHandleClose>;

struct FindHandleClose {
  void operator()(HANDLE handle) const noexcept {
    if (handle != INVALID_HANDLE_VALUE) ::FindClose(handle);
  }
};
using FindHandle = std::unique_ptr<std::remove_pointer_t<HANDLE>, FindHandleClose>;

struct RegistryKeyClose {
  // No test for null: unique_ptr does not call its deleter then.
  void operator()(HKEY key) const noexcept { ::RegCloseKey(key); }
};
using UniqueKey = std::unique_ptr<std::remove_pointer_t<HKEY>, RegistryKeyClose>;

struct GdiObjectDelete {
  void operator()(HGDIOBJ object) const noexcept { ::DeleteObject(object); }
};
using UniqueFont = std::unique_ptr<std::remove_pointer_t<HFONT>, GdiObjectDelete>;
using UniqueBrush = std::unique_ptr<std::remove_pointer_t<HBRUSH>, GdiObjectDelete>;

struct IconDestroy {
  void operator()(HICON icon) const noexcept { ::DestroyIcon(icon); }
};
using UniqueIcon = std::unique_ptr<std::remove_pointer_t<HICON>, IconDestroy>;

struct WindowDestroy {
  // DestroyWindow works only on the thread that created the window, so the owner must be released
  // there.
  void operator()(HWND window) const noexcept { ::DestroyWindow(window); }
};
using UniqueWindow = std::unique_ptr<std::remove_pointer_t<HWND>, WindowDestroy>;

}  // namespace tarnwell
