#pragma once

#include <optional>
#include <string>

#include "platform/FileStream.h"
#include "platform/NativeFile.h"

namespace tarnwell {

// A per-user folder that another local user can neither write nor swap.
// "Cannot use folder "<absolute path>": <what is wrong with it>"
TARNWELL_EXCEPTION(EUnsafeFolder, EFileStreamError);

// One of the program's per-user folders, held open for the object's life.
// Every create, list, delete and rename inside it goes through the handle, so
// a link planted in place of the folder or of a file in it is never followed.
// On Windows the handle is none and the path is used as before.
class PrivateFolder {
 public:
  // Opens folder (its parents are created when missing, the folder itself
  // owner only), never through a link, and checks that it is a folder of the
  // user that no one else may write. Throws EUnsafeFolder naming the folder
  // and what is wrong with it, before anything in it is touched. nullopt when
  // there is no such folder and it cannot be made; errno then tells why.
  static std::optional<PrivateFolder> Open(const std::string& folder);
  // The subfolder name of parent, opened and checked the same way.
  static std::optional<PrivateFolder> OpenSub(const PrivateFolder& parent, const std::string& name);

  PrivateFolder(PrivateFolder&& other) noexcept;
  PrivateFolder& operator=(PrivateFolder&& other) noexcept;
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;
  ~PrivateFolder();

  NativeFile Handle() const noexcept { return fd_; }
  // The folder's path, ending in the path delimiter.
  const std::string& Path() const noexcept { return path_; }

 private:
  PrivateFolder(NativeFile fd, std::string path) noexcept : fd_(fd), path_(std::move(path)) {}

  NativeFile fd_ = kNoFile;
  std::string path_;
};

}  // namespace tarnwell
