// The per-user run lock: the lock file opened with no sharing at all, which
// the system drops when the process ends in any way.
#include "platform/RunLock.h"

#include <windows.h>

#include <utility>

#include "platform/FileStream.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

std::optional<RunLock> RunLock::TryAcquire(const std::string& path) {
  // FILE_FLAG_OPEN_REPARSE_POINT opens a link itself, never what it points to.
  const HANDLE handle = ::CreateFileW(WideFromText(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle != INVALID_HANDLE_VALUE) return RunLock(reinterpret_cast<NativeFile>(handle));
  const DWORD error = ::GetLastError();
  if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION) return std::nullopt;
  throw EFCreateError(FileFailureMessage("Cannot create file", path, static_cast<int>(error)));
}

RunLock::RunLock(RunLock&& other) noexcept : fd_(std::exchange(other.fd_, kNoFile)) {}

RunLock::~RunLock() {
  if (fd_ != kNoFile) ::CloseHandle(reinterpret_cast<HANDLE>(fd_));
}

std::optional<RunLock> RunLock::TryAcquire(const PrivateFolder& folder, const std::string& name) {
  return TryAcquire(folder.Path() + name);
}

}  // namespace tarnwell
