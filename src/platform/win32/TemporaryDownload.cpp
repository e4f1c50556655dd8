// The atomic download on the Win32 file API: a hidden file created new in the
// firmware folder, renamed over its target in one step once complete.
#include "platform/TemporaryDownload.h"

#include <windows.h>
#include <bcrypt.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/FileStream.h"
#include "platform/win32/Win32Handles.h"
#include "platform/win32/WideText.h"

namespace tarnwell {

namespace {

HANDLE AsHandle(NativeFile file) { return reinterpret_cast<HANDLE>(file); }

EFCreateError CreateError(const std::string& target, DWORD error) {
  return EFCreateError(FileFailureMessage("Cannot create file", target, static_cast<int>(error)));
}

std::string RandomSuffix() {
  std::array<unsigned char, 8> bytes{};
  if (!BCRYPT_SUCCESS(::BCryptGenRandom(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()),
                                        BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
    // CREATE_NEW below still refuses any name that exists.
    const ULONGLONG tick = ::GetTickCount64() ^ ::GetCurrentProcessId();
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<unsigned char>(tick >> (8 * i));
  }
  std::string suffix;
  for (unsigned char byte : bytes) {
    std::array<char, 3> hex{};
    std::snprintf(hex.data(), hex.size(), "%02x", byte);
    suffix += hex.data();
  }
  return suffix;
}

// Marks the file as come from the Internet, the way browsers do, so that the
// shell asks before it runs a downloaded program. Only a volume with named
// streams keeps the mark; elsewhere the name would make a file of its own.
void MarkAsDownloaded(HANDLE file, const std::string& path) noexcept {
  DWORD flags = 0;
  if (!::GetVolumeInformationByHandleW(file, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0) ||
      (flags & FILE_NAMED_STREAMS) == 0) {
    return;
  }
  const std::wstring stream = WideFromText(path) + L":Zone.Identifier";
  const UniqueHandle handle(
      ::CreateFileW(stream.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
  if (handle.get() == INVALID_HANDLE_VALUE) return;
  static constexpr char kZone[] = "[ZoneTransfer]\r\nZoneId=3\r\n";
  DWORD written = 0;
  ::WriteFile(handle.get(), kZone, sizeof kZone - 1, &written, nullptr);
}

// Gives file the name target, replacing a file of that name.
void RenameOver(HANDLE file, const std::string& target) {
  const std::wstring name = WideFromText(target);
  const std::size_t nameBytes = name.size() * sizeof(wchar_t);
  std::vector<unsigned char> buffer(offsetof(FILE_RENAME_INFO, FileName) + nameBytes + sizeof(wchar_t));
  auto* rename = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  rename->ReplaceIfExists = TRUE;
  rename->RootDirectory = nullptr;
  rename->FileNameLength = static_cast<DWORD>(nameBytes);
  std::memcpy(rename->FileName, name.data(), nameBytes);
  if (!::SetFileInformationByHandle(file, FileRenameInfo, rename, static_cast<DWORD>(buffer.size()))) {
    throw CreateError(target, ::GetLastError());
  }
}

}  // namespace

TemporaryDownload TemporaryDownload::Create(const std::string& folder, const std::string& target) {
  for (int attempt = 0;; ++attempt) {
    std::string path = folder + kNamePrefix + RandomSuffix();
    // CREATE_NEW refuses any existing name, a link included, so nothing is
    // ever written through a link. Hidden: the listing never sees it. While
    // it is open no one else may write, rename or delete it; reading is
    // shared so that the signature check can read what was written. The
    // DELETE right is for Commit, which renames through this very handle.
    const HANDLE handle =
        ::CreateFileW(WideFromText(path).c_str(), GENERIC_WRITE | DELETE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                      FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      return TemporaryDownload(reinterpret_cast<NativeFile>(handle), std::move(path), target);
    }
    const DWORD error = ::GetLastError();
    if (error != ERROR_FILE_EXISTS || attempt == 8) throw CreateError(target, error);
  }
}

void TemporaryDownload::RemoveLeftovers(const std::string& folder) noexcept {
  try {
    WIN32_FIND_DATAW entry{};
    const std::wstring pattern = WideFromText(folder + kNamePrefix) + L"*";
    const FindHandle find(
        ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
    if (find.get() == INVALID_HANDLE_VALUE) return;
    do {
      if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
      const std::wstring path = WideFromText(folder) + entry.cFileName;
      ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
      ::DeleteFileW(path.c_str());
    } while (::FindNextFileW(find.get(), &entry));
  } catch (...) {
    // Out of memory for a name: the leftover waits for the next run.
  }
}

TemporaryDownload::TemporaryDownload(TemporaryDownload&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      committed_(std::exchange(other.committed_, true)) {}

TemporaryDownload::~TemporaryDownload() {
  if (fd_ != kNoFile) ::CloseHandle(AsHandle(fd_));
  if (!committed_) {
    const std::wstring path = WideFromText(path_);
    ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path.c_str());
  }
}

void TemporaryDownload::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    if (!::WriteFile(AsHandle(fd_), data, chunk, &written, nullptr)) {
      throw EWriteError("Stream write error: " + SystemErrorText(::GetLastError()));
    }
    data += written;
    size -= written;
    written_ += written;
  }
}

void TemporaryDownload::Commit() {
  // The bytes reach the disk before the name does.
  if (!::FlushFileBuffers(AsHandle(fd_))) throw EWriteError("Stream write error: " + SystemErrorText(::GetLastError()));
  // The target is a plain visible file, whatever this one was while it was written.
  FILE_BASIC_INFO basic{};
  basic.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  if (!::SetFileInformationByHandle(AsHandle(fd_), FileBasicInfo, &basic, sizeof basic)) {
    throw EWriteError("Stream write error: " + SystemErrorText(::GetLastError()));
  }
  MarkAsDownloaded(AsHandle(fd_), path_);
  // Renamed through the handle that wrote and was checked, not by its name:
  // between the check and the rename no other file can take its place.
  RenameOver(AsHandle(fd_), target_);
  committed_ = true;
  ::CloseHandle(AsHandle(std::exchange(fd_, kNoFile)));
}

TemporaryDownload TemporaryDownload::Create(const PrivateFolder& folder, const std::string& name) {
  return Create(folder.Path(), folder.Path() + name);
}

void TemporaryDownload::RemoveLeftovers(const PrivateFolder& folder) noexcept { RemoveLeftovers(folder.Path()); }

std::string TemporaryDownload::ContentPath() const { return path_; }

}  // namespace tarnwell
