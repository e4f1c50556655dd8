#pragma once

#include "platform/Md5Digest.h"  // EHashError
#include "utils/Exception.h"

namespace tarnwell {

// The firmware folder cannot be opened for listing: "File <folder> not found".
TARNWELL_EXCEPTION(EHYFileNotFound, Exception);
// The update reply names a file that must not be created in the firmware folder.
TARNWELL_EXCEPTION(EInvalidDownloadName, Exception);
// The download ended complete but without a single byte.
TARNWELL_EXCEPTION(EEmptyFirmwareFile, Exception);
// An update service reached over https named a download over plain http.
TARNWELL_EXCEPTION(EInsecureDownload, Exception);
// The download announced more bytes than the firmware folder's file system has free.
TARNWELL_EXCEPTION(ENotEnoughDiskSpace, Exception);
// The server answered the request for the rest of a download with a part
// that does not continue the one on disk: "The server's reply to the request
// for the rest of the download does not continue the part on disk: <reason>."
TARNWELL_EXCEPTION(EResumeMismatch, Exception);
// The proxy asks for credentials and none are left to try: a silent run, or
// three answers of the user's refused in a row.
TARNWELL_EXCEPTION(EProxySignInRequired, Exception);
// The user cancelled the question for the proxy's credentials; the check ends
// there without a failure.
TARNWELL_EXCEPTION(EProxySignInCancelled, Exception);

inline constexpr const char* kProxySignInRequiredMessage =
    "The proxy server asks for a user name and password. Run Tarnwell Updater once interactively to enter them.";

}  // namespace tarnwell
