#pragma once

#include <optional>
#include <string>

#include "platform/NativeFile.h"
#include "platform/PrivateFolder.h"

namespace tarnwell {

// An exclusive lock on a file, held for the object's life. The system drops
// it when the process ends in any way, so a killed run never leaves it taken.
class RunLock {
 public:
  // Takes the lock on path, creating the file when missing, never through a
  // link. Empty when another holder has it. Throws EFCreateError when the file
  // cannot be created or opened.
  static std::optional<RunLock> TryAcquire(const std::string& path);
  // The same for the file name in folder, made through the folder's handle,
  // owner only. A file of that name that belongs to another user is refused
  // with EFCreateError.
  static std::optional<RunLock> TryAcquire(const PrivateFolder& folder, const std::string& name);

  RunLock(RunLock&& other) noexcept;
  RunLock& operator=(RunLock&&) = delete;
  RunLock(const RunLock&) = delete;
  RunLock& operator=(const RunLock&) = delete;
  ~RunLock();

 private:
  explicit RunLock(NativeFile fd) noexcept : fd_(fd) {}
  NativeFile fd_ = kNoFile;
};

}  // namespace tarnwell
