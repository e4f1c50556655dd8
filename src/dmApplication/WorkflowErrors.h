#pragma once

#include "utils/Exception.h"

namespace tarnwell {

// GCC 12 at -O2 sees a null pointer in the inlined vector insert of the
// class-name chain where there is none.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wnull-dereference"

// The firmware folder cannot be opened for listing: "File <folder> not found".
TARNWELL_EXCEPTION(EHYFileNotFound, Exception);
// The update reply names a file that must not be created in the firmware folder.
TARNWELL_EXCEPTION(EInvalidDownloadName, Exception);
// The digest library failed; not expected on a working system.
TARNWELL_EXCEPTION(EHashError, Exception);

#pragma GCC diagnostic pop

}  // namespace tarnwell
