// The atomic download on the Win32 file API: a hidden file created new in the
// firmware folder, renamed over its target in one step once complete.
#include "platform/TemporaryDownload.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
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

OVERLAPPED At(std::uint64_t offset) {
  OVERLAPPED at{};
  at.Offset = static_cast<DWORD>(offset);
  at.OffsetHigh = static_cast<DWORD>(offset >> 32);
  return at;
}

void RemoveFile(const std::wstring& path) noexcept {
  ::SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
  ::DeleteFileW(path.c_str());
}

// A plain file's whole text, never through a link and never larger than limit.
std::optional<std::string> ReadSmallFile(const std::wstring& path, std::size_t limit) {
  const UniqueHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                        FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (file.get() == INVALID_HANDLE_VALUE) return std::nullopt;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!::GetFileInformationByHandle(file.get(), &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) {
    return std::nullopt;
  }
  std::string bytes(limit + 1, '\0');
  std::size_t got = 0;
  DWORD n = 0;
  while (got < bytes.size() &&
         ::ReadFile(file.get(), bytes.data() + got, static_cast<DWORD>(bytes.size() - got), &n, nullptr) && n > 0) {
    got += n;
  }
  if (got > limit) return std::nullopt;
  bytes.resize(got);
  return bytes;
}

bool IsRecordName(const std::string& name) {
  const std::string suffix = TemporaryDownload::kRecordSuffix;
  return name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// The plain files in folder whose names begin with the prefix, sorted.
std::vector<std::string> PrefixedNames(const std::string& folder) {
  std::vector<std::string> names;
  WIN32_FIND_DATAW entry{};
  const std::wstring pattern = WideFromText(folder + TemporaryDownload::kNamePrefix) + L"*";
  const FindHandle find(
      ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch, nullptr, 0));
  if (find.get() == INVALID_HANDLE_VALUE) return names;
  do {
    if ((entry.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0) continue;
    names.push_back(TextFromWide(entry.cFileName));
  } while (::FindNextFileW(find.get(), &entry));
  std::sort(names.begin(), names.end());
  return names;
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
    // DELETE right is for Commit, which renames through this very handle;
    // reading for the digest, which reads back what landed.
    const HANDLE handle = ::CreateFileW(WideFromText(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                        FILE_SHARE_READ, nullptr, CREATE_NEW,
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
    for (const std::string& name : PrefixedNames(folder)) RemoveFile(WideFromText(folder + name));
  } catch (...) {
    // Out of memory for a name: the leftover waits for the next run.
  }
}

TemporaryDownload::TemporaryDownload(TemporaryDownload&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)),
      path_(std::move(other.path_)),
      target_(std::move(other.target_)),
      written_(other.written_),
      committed_(std::exchange(other.committed_, true)),
      kept_(other.kept_) {}

TemporaryDownload::~TemporaryDownload() {
  if (fd_ != kNoFile) ::CloseHandle(AsHandle(fd_));
  if (!committed_ && !kept_) {
    RemoveFile(WideFromText(path_));
    RemoveFile(WideFromText(path_ + kRecordSuffix));
  }
}

void TemporaryDownload::Write(const char* data, std::size_t size) {
  while (size > 0) {
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
    DWORD written = 0;
    // At an explicit offset: the digest reads the same handle from another
    // thread, and a read moves the handle's own position.
    OVERLAPPED at = At(written_);
    if (!::WriteFile(AsHandle(fd_), data, chunk, &written, &at)) {
      throw EWriteError("Stream write error: " + SystemErrorText(::GetLastError()));
    }
    data += written;
    size -= written;
    written_ += written;
  }
}

void TemporaryDownload::Truncate(std::uint64_t size) {
  FILE_END_OF_FILE_INFO end{};
  end.EndOfFile.QuadPart = static_cast<LONGLONG>(std::min(size, written_));
  if (!::SetFileInformationByHandle(AsHandle(fd_), FileEndOfFileInfo, &end, sizeof end)) {
    throw EWriteError("Stream write error: " + SystemErrorText(::GetLastError()));
  }
  written_ = static_cast<std::uint64_t>(end.EndOfFile.QuadPart);
}

std::size_t TemporaryDownload::ReadAt(std::uint64_t offset, char* data, std::size_t size) const {
  DWORD got = 0;
  OVERLAPPED at = At(offset);
  const DWORD chunk = size > 0x40000000 ? 0x40000000 : static_cast<DWORD>(size);
  if (!::ReadFile(AsHandle(fd_), data, chunk, &got, &at)) {
    const DWORD error = ::GetLastError();
    if (error == ERROR_HANDLE_EOF) return 0;
    throw EReadError("Stream read error: " + SystemErrorText(error));
  }
  return got;
}

void TemporaryDownload::WriteRecord(const std::string& text) {
  const std::string record = path_ + kRecordSuffix;
  const std::wstring fresh = WideFromText(record + ".new");
  RemoveFile(fresh);
  {
    const UniqueHandle file(
        ::CreateFileW(fresh.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_HIDDEN, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) throw CreateError(record, ::GetLastError());
    DWORD written = 0;
    if (!::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) ||
        written != text.size()) {
      const DWORD error = ::GetLastError();
      RemoveFile(fresh);
      throw CreateError(record, error);
    }
  }
  if (!::MoveFileExW(fresh.c_str(), WideFromText(record).c_str(), MOVEFILE_REPLACE_EXISTING)) {
    const DWORD error = ::GetLastError();
    RemoveFile(fresh);
    throw CreateError(record, error);
  }
}

void TemporaryDownload::Commit() {
  // The bytes reach the disk before the name does.
  if (!::FlushFileBuffers(AsHandle(fd_))) throw EWriteError("Stream write error: " + SystemErrorText(::GetLastError()));
  // What was checked is what was written: nothing else may have grown or cut the file.
  LARGE_INTEGER size{};
  if (!::GetFileSizeEx(AsHandle(fd_), &size) || static_cast<std::uint64_t>(size.QuadPart) != written_) {
    throw EWriteError("Stream write error: the file changed while it was written");
  }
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
  RemoveFile(WideFromText(path_ + kRecordSuffix));
}

TemporaryDownload TemporaryDownload::Create(const PrivateFolder& folder, const std::string& name) {
  return Create(folder.Path(), folder.Path() + name);
}

void TemporaryDownload::RemoveLeftovers(const PrivateFolder& folder) noexcept { RemoveLeftovers(folder.Path()); }

std::optional<TemporaryDownload::Kept> TemporaryDownload::RemoveLeftoversButOne(const PrivateFolder& folder) noexcept {
  try {
    const std::vector<std::string> names = PrefixedNames(folder.Path());
    std::optional<Kept> kept;
    for (const std::string& name : names) {
      if (kept || IsRecordName(name)) continue;
      if (!std::binary_search(names.begin(), names.end(), name + kRecordSuffix)) continue;
      if (auto record = ReadSmallFile(WideFromText(folder.Path() + name + kRecordSuffix), kMaxRecordSize)) {
        kept = Kept{name, std::move(*record)};
      }
    }
    for (const std::string& name : names) {
      if (kept && (name == kept->name || name == kept->name + kRecordSuffix)) continue;
      RemoveFile(WideFromText(folder.Path() + name));
    }
    return kept;
  } catch (...) {
    return std::nullopt;
  }
}

std::optional<TemporaryDownload> TemporaryDownload::Continue(const PrivateFolder& folder, const Kept& kept,
                                                             const std::string& name) {
  const std::string path = folder.Path() + kept.name;
  // Never through a link: a reparse point is opened as itself, and refused.
  const HANDLE handle = ::CreateFileW(WideFromText(path).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE,
                                      FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION info{};
  LARGE_INTEGER size{};
  if (handle == INVALID_HANDLE_VALUE || !::GetFileInformationByHandle(handle, &info) ||
      (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
      info.nNumberOfLinks != 1 || !::GetFileSizeEx(handle, &size)) {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
    Discard(folder, kept);
    return std::nullopt;
  }
  TemporaryDownload download(reinterpret_cast<NativeFile>(handle), path, folder.Path() + name);
  download.written_ = static_cast<std::uint64_t>(size.QuadPart);
  return download;
}

void TemporaryDownload::Discard(const PrivateFolder& folder, const Kept& kept) noexcept {
  try {
    RemoveFile(WideFromText(folder.Path() + kept.name));
    RemoveFile(WideFromText(folder.Path() + kept.name + kRecordSuffix));
  } catch (...) {
    // Out of memory for a name: the leftover waits for the next run.
  }
}

std::string TemporaryDownload::ContentPath() const { return path_; }

}  // namespace tarnwell
