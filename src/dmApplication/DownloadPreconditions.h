#pragma once

#include <cstdint>
#include <string>

namespace tarnwell {

// What a download must meet before its bytes are fetched or written.

// Throws EInsecureDownload when the update service is reached over https and
// downloadUrl is plain http: whoever sits on the path could then pick the file.
void RefuseDowngrade(const std::string& serviceUrl, const std::string& downloadUrl);

// Throws ENotEnoughDiskSpace when announcedBytes are more than the file system
// holding folder has free for this user. Does nothing when the size or the
// free space is unknown: the write then fails as it always did.
void RequireFreeSpace(const std::string& folder, std::int64_t announcedBytes);

}  // namespace tarnwell
