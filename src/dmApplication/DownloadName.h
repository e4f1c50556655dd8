#pragma once

#include <string>

namespace tarnwell {

// The local file name for a download URL: the text after the last "/", "\" or
// ":", URL-decoded. Throws what UrlDecode throws for a malformed escape, and
// EInvalidDownloadName for a name that could leave the firmware folder or
// name no file: empty, ".", "..", or holding "/", "\", a zero byte or a
// control character.
std::string DownloadFileName(const std::string& reply);

}  // namespace tarnwell
