#pragma once

#include <string>

#include "platform/TaskDialog.h"

namespace tarnwell {

inline constexpr int kResultSelfClosed = 0;
inline constexpr int kResultOk = 1;
inline constexpr int kResultRunExisting = 1;
inline constexpr int kResultRedownload = 4;
inline constexpr int kResultYes = 6;
inline constexpr int kResultNo = 7;

// The downloads page on the update service's scheme, host and port.
std::string DownloadsPageUrl(const std::string& updateServiceUrl);

// The non-modal dialog that shows a download's progress and offers to cancel it.
TaskDialogSettings DownloadDialogDesign(const std::string& downloadsPageUrl);
// The modal dialog offered when the latest firmware is already present.
TaskDialogSettings ExistsDialogDesign();
// The Yes/No question a silent run asks before it downloads.
TaskDialogSettings SilentPromptDesign();
// What an interactive run says when another check of the same user is running.
TaskDialogSettings AlreadyRunningDesign();

}  // namespace tarnwell
