#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/NativeFile.h"
#include "utils/Exception.h"

namespace tarnwell {

TARNWELL_EXCEPTION(EStreamError, Exception);
TARNWELL_EXCEPTION(EFileStreamError, EStreamError);
// "Cannot create file "<absolute path>". <system text>"
TARNWELL_EXCEPTION(EFCreateError, EFileStreamError);
// "Cannot open file "<absolute path>". <system text>"
TARNWELL_EXCEPTION(EFOpenError, EFileStreamError);
// A write on an open stream failed.
TARNWELL_EXCEPTION(EWriteError, EStreamError);
// A read on an open stream failed.
TARNWELL_EXCEPTION(EReadError, EStreamError);

// A file opened for reading and owned by this object; the descriptor closes with it.
class FileStream {
 public:
  // An existing file, read only; others may go on reading and writing it.
  // Throws EFOpenError.
  static FileStream OpenRead(const std::string& path);

  FileStream(FileStream&& other) noexcept;
  FileStream& operator=(FileStream&& other) noexcept;
  FileStream(const FileStream&) = delete;
  FileStream& operator=(const FileStream&) = delete;
  ~FileStream();

  // Up to size bytes at the current position; 0 at the end of the file.
  // Throws EReadError when the read fails.
  std::size_t Read(char* data, std::size_t size);
  // The file's size now, or 0 when it cannot be taken.
  std::uint64_t Size() const noexcept;
  const std::string& Path() const noexcept { return path_; }

 private:
  FileStream(NativeFile fd, std::string path) noexcept : fd_(fd), path_(std::move(path)) {}
  void Close() noexcept;

  NativeFile fd_ = kNoFile;
  std::string path_;
};

// The path as the error messages show it: absolute, not resolved further.
std::string AbsolutePathForMessage(const std::string& path);
// what, the path made absolute in double quotes, ". " and the system's text
// for error: "Cannot create file "/a/b". Permission denied".
std::string FileFailureMessage(const char* what, const std::string& path, int error);

}  // namespace tarnwell
