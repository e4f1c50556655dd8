#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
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
  // A partial file kept for a later run has its record beside it, named as
  // the file with this suffix; the record is no larger than kMaxRecordSize.
  static constexpr const char* kRecordSuffix = ".resume";
  static constexpr std::size_t kMaxRecordSize = 128 * 1024;

  // A partial download that an earlier run left for a later one to go on with.
  struct Kept {
    std::string name;    // the hidden file's name in its folder
    std::string record;  // its record's text, as read
  };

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
  // The same, except for one partial file that has a record beside it: it
  // stays, and is returned with the record's text.
  static std::optional<Kept> RemoveLeftoversButOne(const PrivateFolder& folder) noexcept;
  // Opens a kept partial file of folder to go on writing at its end; Commit
  // makes it name. None when it is no longer a plain file of the user's with
  // a single name: it and its record are then removed.
  static std::optional<TemporaryDownload> Continue(const PrivateFolder& folder, const Kept& kept,
                                                   const std::string& name);
  // Removes a kept partial file and its record.
  static void Discard(const PrivateFolder& folder, const Kept& kept) noexcept;

  TemporaryDownload(TemporaryDownload&& other) noexcept;
  TemporaryDownload& operator=(TemporaryDownload&&) = delete;
  TemporaryDownload(const TemporaryDownload&) = delete;
  TemporaryDownload& operator=(const TemporaryDownload&) = delete;
  ~TemporaryDownload() override;

  // Writes everything or throws EWriteError (a full disk included).
  void Write(const char* data, std::size_t size) override;
  // Cuts the file to size bytes (no more than it holds); the next Write
  // follows them. Throws EWriteError.
  void Truncate(std::uint64_t size);
  // Up to size bytes of what was written, from offset, read through the
  // file's own handle; 0 at the end. May run on another thread than Write,
  // though never across a Truncate. Throws EReadError.
  std::size_t ReadAt(std::uint64_t offset, char* data, std::size_t size) const;

  // Writes text as this file's record, replacing the one before in one step;
  // throws EFCreateError. The record goes when the file goes or lands.
  void WriteRecord(const std::string& text);
  // The file and its record stay when this object goes, for a later run.
  void Keep() noexcept { kept_ = true; }
  std::uint64_t BytesWritten() const noexcept { return written_; }
  // The hidden file's path while it exists.
  const std::string& Path() const noexcept { return path_; }
  // A path that opens the very file this object wrote, wherever its name
  // now points: what is checked before Commit is what Commit renames.
  std::string ContentPath() const;

  // Flushes the bytes to the disk and renames the file over the target,
  // replacing a file or link of that name, and removes the record. Throws
  // EWriteError when the flush fails or the file holds other than what was
  // written, and EFCreateError when the rename fails; the temporary file is
  // then still removed with this object.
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
  // Where the writeback started so far ends: the last whole stretch.
  std::uint64_t flushStarted_ = 0;
  bool committed_ = false;
  bool kept_ = false;
};

}  // namespace tarnwell
