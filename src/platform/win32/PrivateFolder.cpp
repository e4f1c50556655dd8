// The per-user folders on Windows: made when missing and used by path. The
// profile's access rules already keep other users out of them.
#include "platform/PrivateFolder.h"

#include <filesystem>
#include <system_error>
#include <utility>

#include "utils/PathText.h"

namespace tarnwell {

namespace {

std::string WithDelimiter(const std::string& folder) {
  if (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) return folder;
  return folder + '\\';
}

}  // namespace

std::optional<PrivateFolder> PrivateFolder::Open(const std::string& folder) {
  std::error_code ec;
  const std::filesystem::path path = PathFromText(folder.empty() ? std::string(".") : folder);
  std::filesystem::create_directories(path, ec);
  if (!std::filesystem::is_directory(path, ec)) return std::nullopt;
  return PrivateFolder(kNoFile, WithDelimiter(folder));
}

std::optional<PrivateFolder> PrivateFolder::OpenSub(const PrivateFolder& parent, const std::string& name) {
  return Open(parent.Path() + name);
}

PrivateFolder::PrivateFolder(PrivateFolder&& other) noexcept
    : fd_(std::exchange(other.fd_, kNoFile)), path_(std::move(other.path_)) {}

PrivateFolder& PrivateFolder::operator=(PrivateFolder&& other) noexcept {
  fd_ = std::exchange(other.fd_, kNoFile);
  path_ = std::move(other.path_);
  return *this;
}

PrivateFolder::~PrivateFolder() = default;

}  // namespace tarnwell
