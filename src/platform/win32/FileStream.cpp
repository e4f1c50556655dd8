// The read-only file stream on the Win32 file API.
#include "platform/FileStream.h"

#include <windows.h>

#include <utility>
#include <vector>

#include "platform/win32/WideText.h"
#include "utils/SafeText.h"

namespace tarnwell {

const int kFolderInTheWayError = ERROR_ACCESS_DENIED;  // what CreateFileW gives for a folder

namespace {
HANDLE AsHandle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }
}  // namespace

// The path is made absolute so that the message shows which folder a relative name was looked for
// in.
std::string FileFailureMessage(const char* what, const std::string& path, int error) {
  // The name may be the update service's.
  return std::string(what) + " \"" + SafeText(AbsolutePathForMessage(path), Tabs::WrittenOut) + "\". " +
         SystemErrorText(static_cast<unsigned long>(error));
}

std::string AbsolutePathForMessage(const std::string& path) {
  const std::wstring wide = WideFromText(path);
  // Asked with no buffer, the call returns the size including the terminating null; the second
  // call returns the length without it. "C:\a.bin" gives 9, then 8. A length not below needed
  // means the path grew in between, and the given path is used instead.
  const DWORD needed = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (needed == 0) return path;
  std::vector<wchar_t> full(needed);
  const DWORD length = ::GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
  if (length == 0 || length >= needed) return path;
  return TextFromWide(std::wstring(full.data(), length));
}

FileStream FileStream::OpenRead(const std::string& path) {
  // Whoever has the file open may go on with it: a download being written
  // holds it for writing and for its rename, and is read here to be checked.
  const HANDLE handle =
      ::CreateFileW(WideFromText(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    throw EFOpenError(FileFailureMessage("Cannot open file", path, static_cast<int>(::GetLastError())));
  }
  return FileStream(reinterpret_cast<NativeFile>(handle), path);
}

// The source is left with kNoFile, so its destructor closes nothing and the handle keeps one
// owner.
FileStream::FileStream(FileStream&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)), path_(std::move(other.path_)) {}

FileStream& FileStream::operator=(FileStream&& other) noexcept {
  // Without this check, assigning a stream to itself would close the handle it is about to keep.
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, kNoFile);
    path_ = std::move(other.path_);
  }
  return *this;
}

FileStream::~FileStream() { Close(); }

void FileStream::Close() noexcept {
  // fd_ is reset as the handle is taken, so a second Close does nothing.
  if (fd_ != kNoFile) ::CloseHandle(AsHandle(std::exchange(fd_, kNoFile)));
}

// May return less than asked, at most 1 GiB a call, so callers must go by the result; 0 for a
// non-zero size means the end of the file.
std::size_t FileStream::Read(char* data, std::size_t size) {
  DWORD got = 0;
  const DWORD wanted = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(AsHandle(fd_), data, wanted, &got, nullptr)) {
    throw EReadError("Stream read error: " + SystemErrorText(::GetLastError()));
  }
  return got;
}

// A failed query also gives 0, so 0 doesn't prove that the file is empty.
std::uint64_t FileStream::Size() const noexcept {
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(fd_), &size) || size.QuadPart < 0) return 0;
  return static_cast<std::uint64_t>(size.QuadPart);
}

}  // namespace tarnwell
