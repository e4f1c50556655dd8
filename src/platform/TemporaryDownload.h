#pragma once

#include <cstdint>
#include <string>

#include "platform/ByteSink.h"
#include "platform/NativeFile.h"
#include "platform/PrivateFolder.h"

namespace tarnwell {

// A download's bytes in a hidden file of the folder its target lies in. The
// target and every other file stay untouched until Commit renames the file
// over the target in one step; a download never committed is removed with
// this object, so a cancel or a failure leaves the folder as it was.
class TemporaryDownload : public ByteSink {
 public:
  // The names of these files start so; the firmware listing never sees them.
  static constexpr const char* kNamePrefix = ".tarnwell-download-";

  // A new file in folder (which ends in "/"), created exclusively, never
  // through a link, not executable. target is the path it may become; the
  // EFCreateError thrown on failure names it.
  static TemporaryDownload Create(const std::string& folder, const std::string& target);
  // Removes the temporary files that a killed run left in folder. Only safe
  // while no other run can be writing one: under the per-user run lock.
  static void RemoveLeftovers(const std::string& folder) noexcept;
  // The same through folder's handle: the file is made, renamed to name and
  // cleared away inside the folder that was checked, never through a link.
  // folder must outlive the download.
  static TemporaryDownload Create(const PrivateFolder& folder, const std::string& name);
  static void RemoveLeftovers(const PrivateFolder& folder) noexcept;

  TemporaryDownload(TemporaryDownload&& other) noexcept;
  TemporaryDownload& operator=(TemporaryDownload&&) = delete;
  TemporaryDownload(const TemporaryDownload&) = delete;
  TemporaryDownload& operator=(const TemporaryDownload&) = delete;
  ~TemporaryDownload() override;

  // Writes everything or throws EWriteError (a full disk included).
  void Write(const char* data, std::size_t size) override;
  std::uint64_t BytesWritten() const noexcept { return written_; }
  // The hidden file's path while it exists.
  const std::string& Path() const noexcept { return path_; }
  // A path that opens the very file this object wrote, wherever its name
  // now points: what is checked before Commit is what Commit renames.
  std::string ContentPath() const;

  // Flushes the bytes to the disk and renames the file over the target,
  // replacing a file or link of that name. Throws EWriteError when the flush
  // fails and EFCreateError when the rename does; the temporary file is then
  // still removed with this object.
  void Commit();

 private:
  void CommitInFolder();
  TemporaryDownload(NativeFile fd, std::string path, std::string target) noexcept
      : fd_(fd), path_(std::move(path)), target_(std::move(target)) {}

  NativeFile fd_ = kNoFile;
  // With a folder handle, the rename goes through it by these names.
  NativeFile folder_ = kNoFile;
  std::string name_;
  std::string targetName_;
  std::string path_;
  std::string target_;
  std::uint64_t written_ = 0;
  bool committed_ = false;
};

}  // namespace tarnwell
