#pragma once

#include <string>

namespace tarnwell {

// The local file name for a download URL: the text after the last "/", "\" or
// ":", URL-decoded. Throws what UrlDecode throws for a malformed escape, and
// EInvalidDownloadName for a name that could leave the firmware folder or
// name no file: empty, ".", "..", longer than 255 bytes, or holding "/",
// "\", ":", a zero byte, a control character (C1 ones too) or a
// bidirectional or other invisible format character.
std::string DownloadFileName(const std::string& reply);

}  // namespace tarnwell
